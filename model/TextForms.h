#pragma once
#include <string>
#include <string_view>

#include "model/Vec.h"

// The texts the program writes numbers in. All use a point as the decimal
// separator whatever the locale. A fixed-point text is the nearest value with
// that many decimals (a tie, which only an exactly representable float can be,
// rounds away from zero); it has a leading minus only when that rounded value is
// not zero, so -0.0 and -0.00001 both read 0.0000. Infinities are "inf" and
// "-inf", NaN is "nan".

// Four decimals: 1.5 -> "1.5000", -0.25 -> "-0.2500".
std::string CoordText(float value);
// Two decimals, for the cursor read-out: -1.5 -> "-1.50".
std::string CoordText2(float value);

// "(1.5000;0.0000;2.0000)": a line of the skeleton vertex list.
std::string VertexLine(const TVec3& v);
// "Bone 0": a line of the bone list.
std::string BoneLine(int bone);
// "-0. (1.5000;0.0000;2.0000)": a line of the start and end vertex choices.
std::string VertexChoiceLine(int index, const TVec3& v);
// "Left leg - Tag 3": a line of the tag list.
std::string TagListLine(std::string_view bodyPartName, int tag);
// "Vertex 17": a line of the linked mesh vertex list.
std::string ConnectLine(int meshVertex);
// "Cursor position: (0.25;0.00;-1.50) Screen coord-s: (312;140)".
std::string CursorText(const TVec3& p, int sx, int sy);
