#include "files/CellFileFlows.h"

#include <optional>
#include <utility>

#include "files/CellFile.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"

// a skeleton file shorter than one cell is overwritten without asking; a model
// file of any size brings the question
const TCellFormat kSksFormat{kSksFilter, SksExtensionRule, kWrongSksFile, 1};
const TCellFormat kRigFormat{kRigFilter, RigExtensionRule, kWrongRigFile, 0};

bool LoadCellFile(Dialogs& dialogs, const TCellFormat& format, const std::string& path,
                  const std::function<bool(std::span<const uint8_t>)>& parse) {
  bool parsed = false;
  {
    // the readers walk the bytes once and copy what they keep: the file is mapped
    // where it can be rather than copied, and let go before any message, since a
    // program saving over it meanwhile waits for that
    const TFileBytes file(path);
    parsed = parse(file.Bytes());
  }
  if (parsed) return true;
  dialogs.Message(format.WrongKind);
  return false;
}

bool SaveCellFile(Dialogs& dialogs, const TCellFormat& format, TSaveKind kind,
                  const std::vector<uint8_t>& bytes, std::string& fileName) {
  if (kind == TSaveKind::kSaveAs || fileName.empty()) {
    const std::optional<std::string> chosen = dialogs.SaveFile(format.Filter);
    if (!chosen) return false;
    std::string path = format.ExtensionRule(*chosen);
    // "as..." overwrites without a question
    if (kind == TSaveKind::kSave) {
      const TFileProbe probe = ProbeFile(path);
      if (probe.Exists && probe.Cells >= format.AskFromCells &&
          !dialogs.YesNo("Overwrite existing file?", "Save"))
        return false;
    }
    fileName = std::move(path);
  }
  WriteFileSafely(fileName, bytes);
  return true;
}
