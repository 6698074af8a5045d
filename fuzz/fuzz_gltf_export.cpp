// The glTF export's round trip: a model made from the bytes (a RIG file through the
// real reader, or a small model described by the bytes themselves) is exported in
// the exact and the flat form, and each file read back by our own glTF player must
// hold the model and play what the animation window poses (see GltfExportChecks.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/GltfExportChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const exportchecks::TCheckResult result = exportchecks::CheckExportBytes({data, size});
  if (!result.Fault.empty()) {
    std::fputs(result.Fault.c_str(), stderr);
    std::fputs("\n", stderr);
    std::abort();
  }
  return 0;
}
