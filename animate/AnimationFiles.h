#pragma once
#include <string>

#include "files/CellFileFlows.h"
#include "model/AnimData.h"
#include "platform/Dialogs.h"

// The animation window's file commands, with the readers' refusals of a file of
// the wrong kind.
bool LoadSkinnedSkeleton(const std::string& path, TAnimData& anim, Dialogs& dialogs);
bool LoadModelFile(const std::string& path, TAnimData& anim, Dialogs& dialogs);
// "Save model".
bool SaveModel(Dialogs& dialogs, const TAnimData& anim, std::string& modelFileName);
