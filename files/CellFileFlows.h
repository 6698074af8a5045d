#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

// The load and save commands that talk to the user, on the cell files of both
// modes. The formats themselves are the readers' and writers' business (bytes in,
// bytes out); here are the dialogs around them: the refusal of a file of the wrong
// kind, and the save dialog with its extension rule and overwrite question. Errors
// of the file system come as TIoError and end the command in RunCommand.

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
