// The BMP header check on arbitrary bytes: it may refuse anything, but it must
// read only inside the buffer, and a file it passes holds at least its headers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // an exact-size copy, so that a read past the end is caught
  std::vector<uint8_t> bytes(data, data + size);
  TBmpProblem problem = CheckBmp(bytes.data(), bytes.size());
  if (problem == TBmpProblem::kNone && size < 14 + 12) std::abort();
  return 0;
}
