// Feeds arbitrary bytes to the OBJ reader, as the OBJ file and as every material
// library it names. A file is either refused with one of the reader's errors or
// read to a mesh that keeps TMesh's invariants and reads back the same when
// written out as OBJ again. The bytes are then read from the disk, where each
// name the file asks for is what the input chooses after "#fs " (a file, a
// folder, a pipe, a link, or nothing): the same mesh or the same refusal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/ImportChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const importchecks::TCheckResult result = importchecks::CheckObjInput({data, size});
  if (!result.Fault.empty()) {
    std::fputs(result.Fault.c_str(), stderr);
    std::fputs("\n", stderr);
    std::abort();
  }
  return 0;
}
