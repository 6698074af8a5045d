#pragma once
#include <string>

#include "files/CellFileFlows.h"
#include "model/Mesh.h"
#include "model/Rig.h"
#include "platform/Dialogs.h"

// The modeller's file commands: the import of a mesh with its height question,
// and the skeleton file's load and saves.

// Reads and normalises the MSH file at `path`, asks "Enter MaxHeight" (caption
// "Scale") until AcceptedHeight takes the answer, and scales the mesh to it into
// `mesh`. Returns the entered height (MaxHeight). On a throw `mesh` is untouched
// and nothing was asked.
float ImportMesh(const std::string& path, TMesh& mesh, Dialogs& dialogs, int imageHeight);
// The same for a mesh read from another program's file (files/ObjFile,
// files/GltfMeshFile): normalised, the height asked, scaled.
float FinishImport(TMesh& parsed, Dialogs& dialogs, int imageHeight);

// The modeller's reader (ParseSkeletonFile into `rig`): "Wrong Skinned Skeleton
// file!" for another kind; success sets skeletonFileName to the path.
bool LoadSkeletonFile(const std::string& path, TRig& rig, float& maxHeight, std::string& skeletonFileName,
                      Dialogs& dialogs);
// "Save mesh and skeleton" and "Save mesh and skeleton as...", encoded from the
// rig itself.
bool SaveMeshAndSkeleton(Dialogs& dialogs, const TRig& rig, std::string& skeletonFileName);
bool SaveMeshAndSkeletonAs(Dialogs& dialogs, const TRig& rig, std::string& skeletonFileName);
