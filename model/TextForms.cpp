/*
 * Builds the display lines for coordinates, vertices, bones, tags, links and the cursor position.
 * Coordinates go through FixedText, which rounds the decimal digits as a string, so neither the
 * locale nor a second binary rounding can change them. The line functions join those texts with
 * whole numbers from DecimalText.
 */
#include "model/TextForms.h"

#include <charconv>
#include <cmath>

#include "platform/DecimalText.h"

namespace {

std::string FixedText(float value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // every float has a finite decimal expansion with at most 149 fraction digits;
  // writing it out whole lets the rounding below see exact ties
  char buf[256];
  // The sign is put back at the end, so rounding works on the magnitude. The longest text, 39
  // whole digits, a point and 150 decimals, takes 190 characters and fits.
  const auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                    std::chars_format::fixed, 150);
  std::string exact(buf, result.ptr);
  const size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, decimals);
  if (exact[point + 1 + decimals] >= '5') {
    // The carry passes over trailing nines: 9.99996 to four decimals gives 99999, then 00000, then
    // 100000, and the point placed from the right makes it 10.0000.
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
  }
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string text = (value < 0 && !zero) ? "-" : "";
  text.append(digits, 0, digits.size() - decimals);
  text += '.';
  text.append(digits, digits.size() - decimals, decimals);
  return text;
}

}  // namespace

std::string CoordText(float value) { return FixedText(value, 4); }

std::string CoordText2(float value) { return FixedText(value, 2); }

std::string VertexLine(const TVec3& v) {
  return "(" + CoordText(v.x) + ";" + CoordText(v.y) + ";" + CoordText(v.z) + ")";
}

std::string BoneLine(int bone) { return "Bone " + DecimalText(bone); }

std::string VertexChoiceLine(int index, const TVec3& v) {
  return "-" + DecimalText(index) + ". " + VertexLine(v);
}

std::string TagListLine(std::string_view bodyPartName, int tag) {
  std::string line(bodyPartName);
  line += " - Tag ";
  line += DecimalText(tag);
  return line;
}

std::string ConnectLine(int meshVertex) { return "Vertex " + DecimalText(meshVertex); }

std::string CursorText(const TVec3& p, int sx, int sy) {
  return "Cursor position: (" + CoordText2(p.x) + ";" + CoordText2(p.y) + ";" + CoordText2(p.z) +
         ") Screen coord-s: (" + DecimalText(sx) + ";" + DecimalText(sy) + ")";
}
