// Checks the number grammar and the text forms against each other on arbitrary
// text: the test and the parsers agree, and whatever parses can be written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/NumberGrammar.h"
#include "model/TextForms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool isReal = IsRealText(text);
  const std::optional<double> d = ParseRealText(text);
  const std::optional<float> f = ParseFloatText(text);
  if (d.has_value() != isReal || f.has_value() != isReal) __builtin_trap();
  if (isReal) {
    if (std::isnan(*d) || std::isnan(*f)) __builtin_trap();
    // the float is the double's neighbourhood: same sign, and both overflow together
    if (std::signbit(*d) != std::signbit(*f)) __builtin_trap();
    if (std::isinf(*d) && !std::isinf(*f)) __builtin_trap();
    // a coordinate text reads back within half a unit of its last place
    const std::string four = CoordText(*f);
    if (std::isfinite(*f)) {
      const std::optional<double> back = ParseRealText(four);
      const double slack = 0.00005 + std::fabs(static_cast<double>(*f)) * 1e-15;
      if (!back || std::fabs(*back - static_cast<double>(*f)) > slack) __builtin_trap();
    }
    CoordText2(*f);
  }
  ParseIntegerText(text);
  return 0;
}
