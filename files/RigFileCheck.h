#pragma once
#include <string>

// The rig check of a file on its own, for the command line: an SKS or a RIG
// file, told apart by its first cell. Status 0 when the rig is clean, 1 when the
// check found something (Text is the report either way), 2 when the file cannot
// be read or is neither kind (Text is why, one line).
struct TRigFileCheck {
  int Status = 2;
  std::string Text;
};
TRigFileCheck CheckRigFile(const std::string& path);
