// Feeds arbitrary bytes to the glTF reader as a .gltf or .glb file. Every buffer
// file it names is answered from the input's own bytes, never from the disk; the
// name's length chooses the answer (the whole input, a missing file, an empty
// file, the input's second half: see tests/support/GltfFuzzAnswers.h). A file is
// either refused with one of the reader's errors or read to a mesh that keeps
// TMesh's invariants, with an embedded image only as a PNG or JPEG.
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
