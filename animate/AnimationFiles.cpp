/*
 * Ties the animation window's load and save commands to the shared cell file flows: each load
 * passes a format and a parser that fills the caller's anim, while a save encodes the model as RIG
 * before its flow starts.
 */
#include "animate/AnimationFiles.h"

#include <span>

#include "files/RigFile.h"
#include "files/SksFile.h"

bool LoadSkinnedSkeleton(const std::string& path, TAnimData& anim, Dialogs& dialogs) {
  return LoadCellFile(dialogs, kSksFormat, path,
                      [&](std::span<const uint8_t> bytes) { return ParseSkinnedSkeleton(bytes, anim); });
}

bool LoadModelFile(const std::string& path, TAnimData& anim, Dialogs& dialogs) {
  return LoadCellFile(dialogs, kRigFormat, path,
                      [&](std::span<const uint8_t> bytes) { return ParseModelFile(bytes, anim); });
}

bool SaveModel(Dialogs& dialogs, const TAnimData& anim, std::string& modelFileName) {
  return SaveCellFile(dialogs, kRigFormat, TSaveKind::kSave, EncodeRig(anim), modelFileName);
}
