/*
 * Loads a file into fresh animation tables, checks the rig and folds the report or a caught
 * standard exception into one status and text.
 */
#include "files/RigFileCheck.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/AnimData.h"
#include "platform/FileIo.h"
#include "rig/RigCheck.h"

TRigFileCheck CheckRigFile(const std::string& path) {
  TRigFileCheck result;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    TAnimData anim;
    // A parser that returns false leaves anim untouched, so the second starts from empty tables; a
    // damaged file throws instead and skips it.
    if (!ParseModelFile(bytes, anim) && !ParseSkinnedSkeleton(bytes, anim)) {
      result.Text = "neither a skeleton (SKS) nor a model (RIG) file\n";
      // Status is still its initial 2 here.
      return result;
    }
    const TRigReport report = CheckRig(RigTablesOf(anim));
    result.Status = report.Clean() ? 0 : 1;
    result.Text = RigReportText(report);
  } catch (const std::exception& e) {
    // the readers' and the file layer's messages: nothing of the file is used
    result.Status = 2;
    result.Text = std::string(e.what()) + "\n";
  }
  return result;
}
