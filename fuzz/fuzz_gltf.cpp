// Feeds arbitrary bytes to the glTF reader, as a .gltf or .glb file and as every
// buffer file it names. A file is either refused with one of the reader's errors
// or read to a mesh that keeps TMesh's invariants.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/ImportChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const importchecks::TCheckResult result = importchecks::CheckGltfBytes({data, size});
  if (!result.Fault.empty()) {
    std::fputs(result.Fault.c_str(), stderr);
    std::fputs("\n", stderr);
    std::abort();
  }
  return 0;
}
