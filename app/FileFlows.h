#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/AnimData.h"
#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "platform/Dialogs.h"

// The load and save commands that talk to the user. The formats themselves are
// files/' business (bytes in, bytes out); here are the dialogs around them: the
// height question of an import, the refusal of a file of the wrong kind, and the
// save dialog with its extension rule and overwrite question. Errors of the file
// system come as TIoError and end the command in RunCommand.

// What the flows need to know of a cell format.
struct TCellFormat {
  const char* Filter;     // the save dialog's filter
  std::string (*ExtensionRule)(const std::string& chosen);  // the name the file gets
  const char* WrongKind;  // the message for a file whose first cell is another kind's
  // An existing file of at least this many whole cells brings "Overwrite existing
  // file?" (0: any existing file).
  int64_t AskFromCells;
};
extern const TCellFormat kSksFormat;
extern const TCellFormat kRigFormat;

// Reads the file at `path` and hands its bytes to `parse`, which returns false for
// a first cell of another kind: then the format's WrongKind message is shown and
// false comes back.
bool LoadCellFile(Dialogs& dialogs, const TCellFormat& format, const std::string& path,
                  const std::function<bool(std::span<const uint8_t>)>& parse);

// A save command. With no file name yet (or always, for "as..."): the save dialog,
// the extension rule, and unless `asking` is false the overwrite question; a
// cancelled dialog or a No writes nothing, leaves fileName and returns false. Then
// fileName is set and the bytes go there safely; true once they are there. The caller encodes first, so that a model the
// format cannot hold is refused before any dialog.
enum class TSaveKind { kSave, kSaveAs };
bool SaveCellFile(Dialogs& dialogs, const TCellFormat& format, TSaveKind kind,
                  const std::vector<uint8_t>& bytes, std::string& fileName);

// Reads and normalises the MSH file at `path`, asks "Enter MaxHeight" (caption
// "Scale") until AcceptedHeight takes the answer, and scales the mesh to it into
// `mesh`. Returns the entered height (MaxHeight). On a throw `mesh` is untouched
// and nothing was asked.
float ImportMesh(const std::string& path, TMesh& mesh, Dialogs& dialogs, int imageHeight);
// The same for a mesh read from another program's file (files/ObjFile,
// files/GltfMeshFile): normalised, the height asked, scaled.
float FinishImport(TMesh& parsed, Dialogs& dialogs, int imageHeight);

// The program's named commands on these flows.

// The modeller's reader: "Wrong Skinned Skeleton file!" for another kind; success
// sets skeletonFileName to the path.
bool LoadSkeletonFile(const std::string& path, TMesh& mesh, TSkeleton& skel, float& maxHeight,
                      std::string& skeletonFileName, Dialogs& dialogs);
// The animation editor's readers, with the same refusals.
bool LoadSkinnedSkeleton(const std::string& path, TAnimData& anim, Dialogs& dialogs);
bool LoadModelFile(const std::string& path, TAnimData& anim, Dialogs& dialogs);
// "Save mesh and skeleton" and "Save mesh and skeleton as...".
bool SaveMeshAndSkeleton(Dialogs& dialogs, const TMesh& mesh, const TSkeleton& skel,
                         std::string& skeletonFileName);
bool SaveMeshAndSkeletonAs(Dialogs& dialogs, const TMesh& mesh, const TSkeleton& skel,
                           std::string& skeletonFileName);
// "Save model".
bool SaveModel(Dialogs& dialogs, const TAnimData& anim, std::string& modelFileName);
