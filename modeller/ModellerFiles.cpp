/*
 * Brings meshes and skeletons into the modeller and writes the rig back. An MSH import parses
 * bytes into a local mesh, then goes through the same normalise, ask and scale steps that
 * FinishImport offers on its own. Skeleton loads and saves run through the shared cell file flows
 * and keep the current skeleton file name in the caller's string.
 */
#include "modeller/ModellerFiles.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "files/MshFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"

float FinishImport(TMesh& parsed, Dialogs& dialogs, int imageHeight) {
  const float currentHeight = NormaliseMesh(parsed);
  std::optional<float> height;
  while (!height)
    height = AcceptedHeight(dialogs.InputBox("Scale", "Enter MaxHeight", ""), currentHeight, imageHeight);
  ScaleImportedMesh(parsed, currentHeight, *height, imageHeight);
  return *height;
}

float ImportMesh(const std::string& path, TMesh& mesh, Dialogs& dialogs, int imageHeight) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  // Parsing and scaling work on this local, so a throw at either step leaves the caller's mesh as
  // it was.
  TMesh imported;
  ParseMsh(bytes, imported);
  const float height = FinishImport(imported, dialogs, imageHeight);
  mesh = std::move(imported);
  return height;
}

bool LoadSkeletonFile(const std::string& path, TRig& rig, float& maxHeight, std::string& skeletonFileName,
                      Dialogs& dialogs) {
  if (!LoadCellFile(dialogs, kSksFormat, path,
                    [&](std::span<const uint8_t> bytes) { return ParseSkeletonFile(bytes, rig, maxHeight); }))
    return false;
  // Reached only after a successful load, so a refused file does not replace the current name.
  skeletonFileName = path;
  return true;
}

bool SaveMeshAndSkeleton(Dialogs& dialogs, const TRig& rig, std::string& skeletonFileName) {
  return SaveCellFile(dialogs, kSksFormat, TSaveKind::kSave, EncodeSks(rig), skeletonFileName);
}

bool SaveMeshAndSkeletonAs(Dialogs& dialogs, const TRig& rig, std::string& skeletonFileName) {
  return SaveCellFile(dialogs, kSksFormat, TSaveKind::kSaveAs, EncodeSks(rig), skeletonFileName);
}
