// Feeds the RIG reader from memory. A file is either refused cleanly (a wrong magic,
// "Read beyond end of file" or a message naming what is wrong, with nothing of it
// used) or accepted, and then its tables must keep every rule of rig/Validate.h
// and re-encode and read back as the same model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/CellChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const cellchecks::TCheckResult result = cellchecks::CheckRigBytes({data, size});
  if (!result.Fault.empty()) {
    std::fputs(result.Fault.c_str(), stderr);
    std::fputs("\n", stderr);
    std::abort();
  }
  return 0;
}
