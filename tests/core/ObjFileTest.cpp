/*
 * Feeds OBJ text to ParseObj and compares the resulting mesh, texture name, note or refusal with
 * exact expectations. Most tests stay in memory: Bytes turns a string into the parser's input and
 * TNamedFiles stands in for the folder, supplying material libraries and logging which names were
 * requested. Polygon tests write corners out as text through CutOf, then measure the returned
 * triangles with double-precision vector helpers. The last tests use a temporary directory to
 * check ReadObjFile and the lookup of files beside the OBJ, and switch the C locale to show that
 * number reading does not depend on it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <filesystem>

#include "files/ObjFile.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

namespace {

// The span only points into the string, so the string must live until parsing ends. A temporary is
// fine as an argument of the ParseObj call itself, since it lasts to the end of that full
// expression.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Side files by name; records every name the reader asks for.
struct TNamedFiles {
  // Keys must match the name exactly as the reader passes it on, so a lookup succeeds only after
  // the parser has settled slashes and the like.
  std::map<std::string, std::string> Files;
  std::vector<std::string> Asked;

  // The returned function holds a pointer to this object, so the object must outlive it and must
  // not be moved meanwhile. The name is logged before the lookup, so requests that fail are seen
  // too; those throw TIoError, the error the disk tests expect for a missing file.
  TNamedFileReader Reader() {
    return [this](const std::string& name) {
      Asked.push_back(name);
      const auto file = Files.find(name);
      if (file == Files.end()) throw TIoError("File not found");
      return std::vector<uint8_t>(file->second.begin(), file->second.end());
    };
  }
};

// With no side files, a material library requested by the text would fail with TIoError, so this
// suits texts whose result depends on the OBJ alone.
TImportedMesh Parse(const std::string& text) {
  TNamedFiles none;
  return ParseObj(Bytes(text), none.Reader());
}

// Holds the tables only; ExpectMesh derives the counts from them, so a case cannot state a count
// that disagrees with its own lists.
struct TExpectedMesh {
  std::vector<TVec3> Vertices;
  std::vector<TVec3> TexVertices;
  std::vector<TFace> Faces;
  std::vector<TFace> TexFaces;
};

void ExpectMesh(const TMesh& mesh, const TExpectedMesh& expected) {
  EXPECT_EQ(mesh.Vertices, expected.Vertices);
  EXPECT_EQ(mesh.TexVertices, expected.TexVertices);
  EXPECT_EQ(mesh.Faces, expected.Faces);
  EXPECT_EQ(mesh.TexFaces, expected.TexFaces);
  // The counts are stored apart from the vectors, so each must be checked against its table's
  // size. Scale must still be 0 after parsing.
  EXPECT_EQ(mesh.VertexCount, static_cast<int32_t>(mesh.Vertices.size()));
  EXPECT_EQ(mesh.TexVertexCount, static_cast<int32_t>(mesh.TexVertices.size()));
  EXPECT_EQ(mesh.FaceCount, static_cast<int32_t>(mesh.Faces.size()));
  EXPECT_EQ(mesh.Scale, 0.0f);
}

// in the file's y-up axes; the editor's z is the file's y
const std::string kSquare =
    "v 0 0 0\nv 4 0 0\nv 5 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// The import maps a file vertex (x, y, z) to (x, -z, y): "v 0 2.5 1" is expected as (0, -1, 2.5).
// Texture vertices keep their first two numbers and get 0 as the third.
TEST(ObjFile, FilesReadToTheMeshAnMshFileWouldGive) {
  const std::vector<TVec3> squareVertices = {{0, 0, 0}, {4, 0, 0}, {5, 0, 1}, {0, 0, 1}};
  const std::vector<TVec3> squareTex = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Expected indices are zero-based. In the case of negative indices, "f -1/1 -2/1 -4/1" comes
  // after four vertices, so it means 4 - 1 = 3, then 2, then 0. In the reversed polygon the
  // texture corners 4 3 2 1 1 become 3 2 1 0 0 and are cut in step with the vertices, giving
  // (3,2,1), (3,1,0), (3,0,0).
  struct {
    const char* what;
    std::string text;
    TExpectedMesh expected;
  } const cases[] = {
      {"a triangle, y-up in the file; w values and normals are dropped",
       "# one\nv 0 0 0 1\nv 1.5 0 0\nv 0 2.5 1\nvt 0.25 0.5 0.75\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
       "f 1/1/1 2/2/1 3/3/1\n",
       {{{0, 0, 0}, {1.5f, 0, 0}, {0, -1, 2.5f}}, {{0.25f, 0.5f, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 1, 2}}}},
      {"a UTF-8 byte order mark, vertex colours, a comment after the numbers",
       "\xEF\xBB\xBFv 0 0 0\nv 1 0 0 0.5 0.5 0.5\nv 0 1 0 # top\nf 1 2 3 # one\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
      {"numbers the library reads wrongly, read correctly rounded",
       "v 1.00000005960464477539062500001 -0 -0\nv 17e9 .5 -.\nv 5. 0 0\nvt 2.5e-1 -0\nf 1/1 2/1 3/1\n",
       {{{1.0000001f, 0, -0.0f}, {17e9f, 0, 0.5f}, {5, 0, 0}}, {{0.25f, -0.0f, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
      // the library's own triangulation would cut along the shorter diagonal 2-4
      {"a quad, cut from its first corner", kSquare + "f 1/1 2/2 3/3 4/4\n",
       {squareVertices, squareTex, {{0, 1, 2}, {0, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}}},
      {"a polygon whose texture corners run the other way",
       kSquare + "v -1 0.5 0\nf 1/4 2/3 3/2 4/1 5/1\n",
       {{{0, 0, 0}, {4, 0, 0}, {5, 0, 1}, {0, 0, 1}, {-1, 0, 0.5f}},
        squareTex,
        {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
        {{3, 2, 1}, {3, 1, 0}, {3, 0, 0}}}},
      {"negative indices count back from the last vertex read before the face",
       "v 1 0 0\nv 2 0 0\nv 3 0 0\nvt 0.5 0.5\nf -3/-1 -2/-1 -1/-1\nv 4 0 0\nf -1/1 -2/1 -4/1\n",
       {{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {{0.5f, 0.5f, 0}}, {{0, 1, 2}, {3, 2, 0}}, {{0, 0, 0}, {0, 0, 0}}}},
      {"corners without texture coordinates share one (0, 0, 0) after the file's own",
       kSquare + "f 1/2 2 3//1\nf 4 3 2\n",
       {squareVertices,
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}},
        {{0, 1, 2}, {3, 2, 1}},
        {{1, 4, 4}, {4, 4, 4}}}},
      {"a file without any texture vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
      {"objects and groups merge in file order; lines, points and short faces add nothing",
       "o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nl 1 2\np 3\n"
       "o second\nv 0 0 1\nv 1 0 1\nv 0 1 1\ng part\nf -3 -2 -1\nf 4 5\ng\nf 6 1 2\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, -1, 0}, {0, -1, 1}},
        {{0, 0, 0}},
        {{0, 1, 2}, {3, 4, 5}, {5, 0, 1}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"a forward reference, CR LF and lone CR line ends", "f 1 2 3\r\nv 0 0 0\rv 1 0 0\r\nv 0 1 0\r\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
      {"lines the import does not use are not read", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn nan 1e2147483648 0\n"
       "s 99999999999\nvp abc\nl 1 x\nv\nf\nf 1 2 3\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TImportedMesh imported = Parse(c.text);
    ExpectMesh(imported.Mesh, c.expected);
    // None of these texts names a material library, so there is no texture to offer.
    EXPECT_EQ(imported.TextureName, "");
  }
}

// A positive index is checked against the whole file's vertices, since forward references are
// legal, while a negative one is checked against those read before the face; hence the two
// wordings. Face numbers count every "f" line, so the two-corner face in the second case makes the
// bad one face 3.
TEST(ObjFile, RefusedFiles) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\n";
  // The UTF-16 texts pass an explicit length because they contain zero bytes, at which a plain C
  // string would end. The first is also split before its "0" digit, which would otherwise be
  // swallowed into the octal escape. In the long token, 50 sevens and an x are quoted as the first
  // 40 characters and "...".
  struct {
    std::string text;
    std::string message;
  } const cases[] = {
      {triangle + "f 1 2 4\n", "Face 1 refers to vertex 4, but the mesh has 3 vertices"},
      {triangle + "f 1 2 3\nf 1 2\nf 3 2 0\n", "Face 3 refers to vertex 0, but the mesh has 3 vertices"},
      {triangle + "f -1 -2 -4\n", "Face 1 refers to vertex -4, but only 3 vertices come before it"},
      {"v 0 0 0\nf -1 -1 -2\nv 1 1 1\n", "Face 1 refers to vertex -2, but only 1 vertex comes before it"},
      {triangle + "f 1/1 2/2 3/3\n", "Face 1 refers to texture vertex 3, but the mesh has 2 texture vertices"},
      {triangle + "f 1/-3 2/1 3/1\n", "Face 1 refers to texture vertex -3, but only 2 texture vertices come before it"},
      {"f 1 1 1\n", "Face 1 refers to vertex 1, but the mesh has 0 vertices"},
      {"v 0 0 0\nv 1 1e39 0\nf 1 1 2\n", "Vertex 2 has a coordinate too large for a 32-bit float"},
      {"v 0 0 0\nvt 0 -1e40\nf 1 1 1\n", "Texture vertex 1 has a coordinate too large for a 32-bit float"},
      // an exponent past 32 bits, which the library's own number reader overflows on
      {"v 0 0 0\nv 1e2147483648 0 0\nf 1 1 2\n", "Vertex 2 has a coordinate too large for a 32-bit float"},
      // numbers by the program's grammar only, named by their line
      {"v nan 0 0\n", "Line 1: 'nan' is not a number"},
      {"v 0 0 0\n\nv 0 inf 0\n", "Line 3: 'inf' is not a number"},
      {"# x\r\nv 0 0 abc\r\n", "Line 2: 'abc' is not a number"},
      {"v 0x1p3 0 0\n", "Line 1: '0x1p3' is not a number"},
      {"vt 1,5 0\n", "Line 1: '1,5' is not a number"},
      {triangle + "v 3.1+e2 0 0\n", "Line 6: '3.1+e2' is not a number"},
      {"v 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 x\n",
       "Line 1: 'x' is not a number"},
      {"v 1 2 3 4e\n", "Line 1: '4e' is not a number"},
      {"v " + std::string(50, '7') + "x 0 0\n", "Line 1: '" + std::string(40, '7') + "...' is not a number"},
      {triangle + "f 1 2 3x\n", "Line 6: '3x' is not a face corner"},
      {triangle + "f 1 2 99999999999\n", "Line 6: '99999999999' is not a face corner"},
      {triangle + "f 1/1/1/1 2 3\n", "Line 6: '1/1/1/1' is not a face corner"},
      {triangle + "f /1 2 3\n", "Line 6: '/1' is not a face corner"},
      // UTF-16, with or without its byte order mark
      {std::string("\xFF\xFEv\0 \0" "0\0", 8), kObjUtf16Text},
      {std::string("\xFE\xFF\0v\0 ", 6), kObjUtf16Text},
      {std::string("v\0 \0" "1\0", 6), kObjUtf16Text},
      // no triangle to edit
      {"", kNoTrianglesText},
      {"# nothing\n", kNoTrianglesText},
      {"\xEF\xBB\xBF", kNoTrianglesText},
      {"v 1 2 3\nvt 0.5\n", kNoTrianglesText},
      {"v 0 0 0\nv 1 1 1\nl 1 2\np 1\nf 1 2\n", kNoTrianglesText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Parse(c.text);
      // Reached only when nothing was thrown. An exception of another type passes the handler
      // below and fails the whole test, so the error's type is checked as well as its text.
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

std::string Repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Gives the refusal as a string so that it can be compared in one line; a text that parses yields
// "accepted", which matches no expected message.
std::string Refusal(const std::string& text) {
  try {
    Parse(text);
  } catch (const TFormatError& e) {
    return e.what();
  }
  // Only TFormatError is turned into text; a TIoError would leave this function and fail the
  // calling test.
  return "accepted";
}

// Each limit is tested from both sides: 65535 entries must pass and one more must be refused, with
// the wording used for MSH files.
TEST(ObjFile, TheSixteenBitLimitsOfTheMshFile) {
  const std::string mostVertices = Repeated("v 1 2 3\n", 65535);
  // Index 65535 and index -1 both name the last vertex, zero-based 65534, the highest index a full
  // table can need.
  const TImportedMesh largest = Parse(mostVertices + "f 1 65535 -1\n");
  EXPECT_EQ(largest.Mesh.VertexCount, 65535);
  EXPECT_EQ(largest.Mesh.Faces, (std::vector<TFace>{{0, 65534, 65534}}));
  EXPECT_EQ(Refusal(mostVertices + "v 0 0 0\nf 1 1 1\n"), "The mesh file has 65536 vertices, more than 65535");

  // a polygon of n corners is n - 2 triangles
  std::string polygon = "v 0 0 0\nf";
  // All corners are vertex 1, so the polygon has no area at all and must still be cut into 65537 -
  // 2 = 65535 triangles. One more corner makes 65536.
  for (int i = 0; i < 65537; ++i) polygon += " 1";
  EXPECT_EQ(Parse(polygon + "\n").Mesh.FaceCount, 65535);
  EXPECT_EQ(Refusal(polygon + " 1\n"), "The mesh file has 65536 triangles, more than 65535");

  // the shared texture vertex counts too
  const std::string mostTexVertices = "v 0 0 0\n" + Repeated("vt 0 0\n", 65535);
  // Every corner here has its own texture index, so no shared entry is added and the table stays
  // at 65535. The bare third corner in the next check needs the shared (0, 0, 0), which would be
  // entry 65536.
  EXPECT_EQ(Parse(mostTexVertices + "f 1/1 1/2 1/3\n").Mesh.TexVertexCount, 65535);
  EXPECT_EQ(Refusal(mostTexVertices + "f 1/1 1/2 1\n"),
            "The mesh file has 65536 texture vertices, more than 65535");
}

// The polygon's corners as "v" lines, the face that joins them in order, and
// the triangles the reader cuts it into.
struct TCutPolygon {
  std::vector<TVec3> Corners;  // in the file's axes
  TMesh Mesh;
};

// The face lists the corners as 1 to n in order, so mesh index i is corner i. std::to_string
// writes six decimals, so the parsed vertices can differ slightly from the corners passed in;
// measurements should use the mesh's vertices.
TCutPolygon CutOf(const std::vector<TVec3>& corners) {
  std::string text;
  std::string face = "f";
  for (size_t i = 0; i < corners.size(); ++i) {
    text += "v " + std::to_string(corners[i].x) + " " + std::to_string(corners[i].y) + " " +
            std::to_string(corners[i].z) + "\n";
    face += " " + std::to_string(i + 1);
  }
  return {corners, Parse(text + face + "\n").Mesh};
}

// Areas are computed in double so that rounding in the checks stays far below their 1e-6
// tolerances, although the vertices are floats.
struct TDouble3 {
  double x, y, z;
};
// Each left operand is widened first, which makes the subtraction itself run in double rather than
// rounding to float before the conversion.
TDouble3 Minus(TVec3 a, TVec3 b) { return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z}; }
TDouble3 Cross(TDouble3 a, TDouble3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(TDouble3 a, TDouble3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Twice the polygon's area, as a vector along its normal (Newell's sum).
TDouble3 AreaVector(const std::vector<TVec3>& p) {
  TDouble3 n{0, 0, 0};
  // The remainder joins the last corner back to the first. For the unit square (0,0), (1,0),
  // (1,1), (0,1) the four cross products are 0, 1, 1 and 0, which add up to 2, twice the area.
  // Reversing the corners flips the sign.
  for (size_t i = 0; i < p.size(); ++i) {
    const TDouble3 c = Cross({p[i].x, p[i].y, p[i].z}, {p[(i + 1) % p.size()].x, p[(i + 1) % p.size()].y,
                                                         p[(i + 1) % p.size()].z});
    n = {n.x + c.x, n.y + c.y, n.z + c.z};
  }
  return n;
}

// Corners run anticlockwise in the plane z = 0, with the first at angle turn in radians.
std::vector<TVec3> RegularPolygon(int corners, double radius, double turn) {
  std::vector<TVec3> p;
  for (int i = 0; i < corners; ++i) {
    const double a = turn + 2 * 3.14159265358979323846 * i / corners;
    p.push_back({static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)), 0});
  }
  return p;
}

// The first corner becomes the last one, which the ring below relies on to find the inner end of
// its seam.
std::vector<TVec3> Reversed(std::vector<TVec3> p) { return {p.rbegin(), p.rend()}; }

// A polygon is cut into n - 2 triangles that cover it exactly: each wound as
// the polygon is, of more than no area, their areas adding up to the
// polygon's. A triangle outside the polygon (a fan over a reflex corner) would
// add area, and one of zero area (a fan over corners on a line) would fail.
TEST(ObjFile, PolygonsAreCutIntoTrianglesThatCoverThemWoundAsTheFile) {
  // A plain fan from the first corner fails on this shape: its second triangle (2,0), (1,1), (1,2)
  // has a doubled area of -1, so it is wound against the polygon. The reflex corner is (1,1), and
  // the whole L has area 3.
  const std::vector<TVec3> l = {{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}};
  // a ring cut open by a seam: the outer circle anticlockwise, along the seam,
  // the inner circle the other way round, and back along the seam
  std::vector<TVec3> ring = RegularPolygon(32, 2, 0);
  // Going back to (2,0) closes the outer circle before the seam. After the reversal inner.back()
  // is the point (1,0), so the seam runs straight between them; the inner circle ends at (1,0)
  // too, and the polygon's closing edge retraces the seam.
  ring.push_back(ring.front());
  const std::vector<TVec3> inner = Reversed(RegularPolygon(32, 1, 0));
  ring.push_back(inner.back());
  ring.insert(ring.end(), inner.begin(), inner.end());
  std::vector<TVec3> tilted;  // the L in a plane at a slant to every axis
  // 32 outer corners, the repeated first one, the inner end of the seam and 32 inner corners. The
  // seam's end points occur twice, so the cutter must cope with duplicate positions.
  ASSERT_EQ(ring.size(), 66u);
  // A linear map keeps the L flat and its corners in order, but none of the three coordinates is
  // constant over it any more.
  for (const TVec3& p : l) tilted.push_back({p.x + 0.5f * p.y, 0.25f * p.x - p.y, 0.75f * p.x + 0.5f * p.y});
  struct {
    const char* what;
    std::vector<TVec3> corners;
  } const cases[] = {
      {"an L whose first corner does not see the reflex one's far side", l},
      {"the same L wound clockwise", Reversed(l)},
      {"the L at a slant", tilted},
      {"a ring of 66 corners", ring},
      {"the ring wound clockwise", Reversed(ring)},
      {"a rectangle with corners on its sides, first two on one line with it",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1.5f, 1, 0}, {0, 1, 0}}},
      {"a U with collinear corners on its floor",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TCutPolygon cut = CutOf(c.corners);
    // Stops the test here on a mismatch, since the coverage sums below only prove something for
    // exactly n - 2 triangles.
    ASSERT_EQ(cut.Mesh.Faces.size(), c.corners.size() - 2);
    // the reader turns the file's y-up into z-up; measure in the file's axes
    std::vector<TVec3> file;
    // Undoes the import's turn: file point (1, 2, 3) is stored as (1, -3, 2), and (v.x, v.z, -v.y)
    // brings back (1, 2, 3).
    for (const TVec3& v : cut.Mesh.Vertices) file.push_back({v.x, v.z, -v.y});
    const TDouble3 normal = AreaVector(file);
    // This is the length of the area vector and so twice the polygon's area, 6 for the L. The
    // triangles are summed doubled as well, so the two compare directly.
    const double area = std::sqrt(Dot(normal, normal));
    double covered = 0;
    for (size_t i = 0; i < cut.Mesh.Faces.size(); ++i) {
      const TFace& f = cut.Mesh.Faces[i];
      // Projecting the triangle's cross product on the polygon's unit normal gives its doubled
      // area with a sign: positive when it is wound as the polygon is, whichever way that runs.
      const double twice = Dot(Cross(Minus(file[f.b], file[f.a]), Minus(file[f.c], file[f.a])), normal) / area;
      // The bound scales with the polygon, so a sliver that is positive only through rounding
      // fails along with flat and reversed triangles.
      EXPECT_GT(twice, 1e-6 * area) << "triangle " << i << " (" << f.a << ", " << f.b << ", " << f.c << ")";
      covered += twice;
      // The text has no texture vertices, so every corner uses the single shared entry at index 0.
      EXPECT_EQ(cut.Mesh.TexFaces[i], (TFace{0, 0, 0}));
    }
    EXPECT_NEAR(covered, area, 1e-6 * area);
  }
}

// Convex polygons keep the first corner's fan, as other importers cut them.
TEST(ObjFile, ConvexPolygonsKeepTheFanFromTheirFirstCorner) {
  for (int corners : {4, 5, 12, 40}) {
    SCOPED_TRACE(corners);
    std::vector<TFace> fan;
    // Yields corners - 2 triangles; for four corners these are (0,1,2) and (0,2,3).
    for (int k = 1; k + 1 < corners; ++k)
      fan.push_back({0, static_cast<uint16_t>(k), static_cast<uint16_t>(k + 1)});
    EXPECT_EQ(CutOf(RegularPolygon(corners, 3, 0.3)).Mesh.Faces, fan);
    // CutOf numbers the corners in the order given, so the clockwise polygon must produce the same
    // index triples, not mirrored ones.
    EXPECT_EQ(CutOf(Reversed(RegularPolygon(corners, 3, 0.3))).Mesh.Faces, fan);
  }
}

// The order matters to the tests: head precedes body, so a reader that simply took the first
// textured material would return head.png where body's texture is expected. The numbers after -s
// must be skipped to reach the name.
const std::string kMaterials =
    "# the first material has no texture, the one the faces use comes later\n"
    "newmtl plain\nKd 1 1 1\n"
    "newmtl head\nmap_Kd head.png\n"
    "newmtl body\nmap_Kd -s 1 1 1 textures/body.png\n";

TEST(ObjFile, TheTextureIsTheFirstFacesMaterialsMapKd) {
  // The first face has no material and the second uses plain, which has no map_Kd, so both are
  // passed over. The third uses body, which wins over head although head stands earlier in the
  // library.
  const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl plain\nf 1 2 3\nusemtl body\nf 3 2 1\n"
                            "usemtl head\nf 1 2 3\n";
  TNamedFiles files;
  files.Files["skin.mtl"] = kMaterials;
  TImportedMesh imported = ParseObj(Bytes("mtllib skin.mtl\n" + faces), files.Reader());
  EXPECT_EQ(imported.TextureName, "textures/body.png");
  // The library is requested once, and the texture is not requested at all: the parser only
  // reports its name.
  EXPECT_EQ(files.Asked, (std::vector<std::string>{"skin.mtl"}));
  EXPECT_EQ(imported.Mesh.FaceCount, 4);

  // no face uses a material with a texture: the first material that has one
  imported = ParseObj(Bytes("mtllib skin.mtl\nusemtl plain\nv 0 0 0\nf 1 1 1\n"), files.Reader());
  EXPECT_EQ(imported.TextureName, "head.png");

  // a texture outside the folder is not offered
  files.Files["far.mtl"] = "newmtl far\nmap_Kd ../far.png\nnewmtl abs\nmap_Kd /textures/abs.png\n";
  EXPECT_EQ(ParseObj(Bytes("mtllib far.mtl\nusemtl far\nv 0 0 0\nf 1 1 1\n"), files.Reader()).TextureName, "");
}

// Only the texture's name is read from a material library: its options and
// every other line are skipped, so no number of it reaches the library.
TEST(ObjFile, TheMapKdNameAsWindowsProgramsWriteIt) {
  // Backslashes become slashes, trailing blanks go and inner blanks stay part of the name. An
  // option may have fewer numbers than it allows, as in "-s 1 1". "-bad.png" is no known option,
  // so it is the name itself, expected with "./" in front.
  struct {
    std::string mapLine;
    std::string texture;
  } const cases[] = {
      {"map_Kd .\\SpiderTex.jpg", "./SpiderTex.jpg"},
      {"map_Kd textures\\Body Skin.PNG  ", "textures/Body Skin.PNG"},
      {"  map_Kd -s 1 1 textures\\body.png", "textures/body.png"},
      {"map_Kd -o 1e2147483648 -mm 0 1 -blendu on -imfchan r skin.png", "skin.png"},
      {"map_Kd -bm 1e2147483648 -clamp on -texres 99999999999 -type sphere -colorspace sRGB skin.tga", "skin.tga"},
      {"map_Kd -bad.png", "./-bad.png"},
      {"map_Kd ..\\skin.png", ""},
  };
  const std::string mesh = "mtllib m.mtl\nusemtl skin\nv 0 0 0\nf 1 1 1\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapLine);
    TNamedFiles files;
    // The bump line names a file inside the folder after map_Kd, so a reader that confused the two
    // would return b.png, most visibly in the last case, where the texture must be empty.
    files.Files["m.mtl"] = "newmtl skin\nKd 1e2147483648 nan 1\nNs 1e-2147483649\nd 1e2147483648\n" + c.mapLine +
                           "\nbump -bm 1e2147483648 b.png\n";
    EXPECT_EQ(ParseObj(Bytes(mesh), files.Reader()).TextureName, c.texture);
  }
  // a library named with backslashes
  TNamedFiles files;
  // The key uses a slash while the OBJ says "sub\m.mtl", so the library is found only if the name
  // is converted before it is requested.
  files.Files["sub/m.mtl"] = "newmtl skin\nmap_Kd skin.png\n";
  EXPECT_EQ(ParseObj(Bytes("mtllib sub\\m.mtl\nusemtl skin\nv 0 0 0\nf 1 1 1\n"), files.Reader()).TextureName,
            "skin.png");
  EXPECT_EQ(files.Asked, (std::vector<std::string>{"sub/m.mtl"}));
}

// One texture serves the whole mesh: a file whose faces use several materials
// says so, once.
TEST(ObjFile, SeveralMaterialsOnTheFacesBringANote) {
  TNamedFiles files;
  files.Files["skin.mtl"] = kMaterials;
  const std::string head = "mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // The count is of different materials on faces that yield triangles. Returning to body adds
  // nothing, plain counts although it has no texture, and a two-corner face, a line or a face
  // before any usemtl does not count.
  struct {
    std::string faces;
    std::string note;
  } const cases[] = {
      {"usemtl body\nf 1 2 3\nusemtl head\nf 1 2 3\nusemtl plain\nf 3 2 1\nusemtl body\nf 1 2 3\n",
       "The faces use 3 materials; the texture of the first is used for all of them"},
      {"usemtl body\nf 1 2 3\nusemtl head\nf 1 2 3\n",
       "The faces use 2 materials; the texture of the first is used for all of them"},
      {"usemtl body\nf 1 2 3\nusemtl head\nf 1 2\nl 1 2\n", ""},
      {"usemtl body\nf 1 2 3\nf 3 2 1\nusemtl body\nf 1 2 3\n", ""},
      {"f 1 2 3\nusemtl body\nf 1 2 3\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faces);
    EXPECT_EQ(ParseObj(Bytes(head + c.faces), files.Reader()).Note, c.note);
  }
}

TEST(ObjFile, MaterialLibrariesOutsideTheFolderOrMissingCostOnlyTheTexture) {
  const std::string mesh = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl body\nf 1 2 3\n";
  TNamedFiles files;
  files.Files["empty.mtl"] = "# no materials\n";
  files.Files["skin.mtl"] = kMaterials;
  const char* libraries[] = {"../skin.mtl", "/skin.mtl", "file:skin.mtl", "a/../../skin.mtl", "missing.mtl",
                             "empty.mtl"};
  for (const char* library : libraries) {
    SCOPED_TRACE(library);
    // The log would otherwise carry over from the previous library and spoil the comparison below.
    files.Asked.clear();
    const TImportedMesh imported = ParseObj(Bytes(std::string("mtllib ") + library + "\n" + mesh), files.Reader());
    EXPECT_EQ(imported.TextureName, "");
    EXPECT_EQ(imported.Mesh.Faces, (std::vector<TFace>{{0, 1, 2}}));
    // One side must be a std::string: comparing two const char pointers would compare addresses,
    // not text.
    const bool inFolder = library == std::string("missing.mtl") || library == std::string("empty.mtl");
    // A name that leaves the folder must be dropped before the reader is called. missing.mtl is
    // requested, and the TIoError thrown for it must be absorbed by ParseObj, as the mesh is still
    // expected.
    EXPECT_EQ(files.Asked, inFolder ? std::vector<std::string>{library} : std::vector<std::string>{});
  }
  // an empty library before a good one
  files.Asked.clear();
  // A library without materials must not end the search, so the one after it still supplies body.
  EXPECT_EQ(ParseObj(Bytes("mtllib empty.mtl\nmtllib skin.mtl\n" + mesh), files.Reader()).TextureName,
            "textures/body.png");
}

TEST(ObjFile, FromTheDiskTheTextureIsAPathBesideTheFile) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Root() / "model");
  const std::string obj = dir.Path("model/man.obj");
  const std::string text = "mtllib man.mtl\nusemtl body\n" + kSquare + "f 1 2 3 4\n";
  TTempDir::Write(obj, std::vector<uint8_t>(text.begin(), text.end()));
  TTempDir::Write(dir.Path("model/man.mtl"), std::vector<uint8_t>(kMaterials.begin(), kMaterials.end()));

  // the texture is offered only when it is there
  EXPECT_EQ(ReadObjFile(obj).TextureName, "");
  std::filesystem::create_directory(dir.Root() / "model/Textures");
  // One byte is not an image; it is enough because only the file's presence matters here. The
  // folder is spelled "Textures" while the library says "textures".
  TTempDir::Write(dir.Path("model/Textures/body.png"), {1});
  const TImportedMesh imported = ReadObjFile(obj);
  EXPECT_EQ(imported.Mesh.FaceCount, 2);
  EXPECT_EQ(imported.TextureName, dir.Path("model/Textures/body.png")) << "matched regardless of case";

  // A missing OBJ is an error for the caller, unlike a missing library, which only costs the
  // texture.
  try {
    ReadObjFile(dir.Path("model/missing.obj"));
    ADD_FAILURE() << "opened";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

// The names Windows programs write find the files of a case-sensitive disk.
TEST(ImportedMesh, FilesBesideAreFoundRegardlessOfCase) {
  TTempDir dir;
  // Parents come before their children in this list, because create_directory makes only the last
  // folder of a path.
  for (const char* folder : {"Maps", "maps2", "maps2/Deep"})
    std::filesystem::create_directory(dir.Root() / folder);
  for (const char* file : {"Skin.JPG", "skin.jpg", "Maps/Face.png", "maps2/Deep/eye.TGA"})
    TTempDir::Write(dir.Path(file), {1});
  // A symlink's relative target is resolved from the link's own folder. The first link leads to a
  // regular file and must be found; the second leads nowhere and must not be.
  std::filesystem::create_symlink("Maps/Face.png", dir.Root() / "link.png");
  std::filesystem::create_symlink("gone.png", dir.Root() / "dangling.png");
  // Opening a named pipe to read can block until a writer appears, so a match on the name alone is
  // not enough; the table expects it to be treated as absent.
  ASSERT_EQ(::mkfifo(dir.Path("pipe.png").c_str(), 0600), 0);
  const std::string obj = dir.Path("man.obj");
  // Capitals sort before small letters in byte order, so "SKIN.jpg", which matches neither file
  // exactly, gives Skin.JPG. Every folder in a path is matched regardless of case too, and "."
  // parts drop out of the result. Folders, and paths that go through a file, give no match.
  struct {
    const char* name;
    const char* found;  // beside the OBJ; "" for none
  } const cases[] = {
      {"skin.jpg", "skin.jpg"},  // the very name first
      {"SKIN.jpg", "Skin.JPG"},  // else the first in byte order
      {"maps/face.PNG", "Maps/Face.png"},
      {"./MAPS2/deep/./Eye.tga", "maps2/Deep/eye.TGA"},
      {"LINK.png", "link.png"},
      {"missing.png", ""},
      {"maps", ""},
      {"pipe.png", ""},
      {"dangling.png", ""},
      {"Maps/Face.png/x", ""},
      {"../man.obj", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFileBeside(obj, c.name), *c.found ? dir.Path(c.found) : "");
  }
}

TEST(ImportedMesh, NamesInTheFolder) {
  // Dots count only when ".." is a whole path part, so "a..b.png" and "..a/b" pass. A colon is
  // accepted after a slash, as in "a/b:c.png".
  for (const char* name : {"a.mtl", "sub/a.mtl", "./a.mtl", "a..b.png", "..a/b", "a/b:c.png", "sub\\..\\a"})
    EXPECT_TRUE(IsNameInFolder(name)) << name;
  // A colon in the first part is refused, which covers drive letters as well as URL schemes.
  // "sub/.." leads back to the folder itself and names nothing in it.
  for (const char* name : {"", "/a.mtl", "..", "../a.mtl", "sub/../../a.mtl", "sub/..", "c:a.png", "C:\\a.png",
                           "data:text/plain,x", "file:///a.mtl", "http://h/a.mtl"})
    EXPECT_FALSE(IsNameInFolder(name)) << name;
  // The explicit length of 10 keeps the bytes after the zero byte; without it the string would be
  // just "a" and the climbing part would not be tested.
  EXPECT_FALSE(IsNameInFolder(std::string("a\0/../../b", 10)));

  TTempDir dir;
  // The disk reader checks the name itself rather than relying on its caller. The TFormatError
  // shows that the name was refused, since a failed lookup would be a TIoError.
  EXPECT_THROW(FilesBeside(dir.Path("man.obj"))("../secret"), TFormatError);
}

// Restores the C library's locale however the test ends.
class TLocaleGuard {
 public:
  // A null locale only queries the current name. The returned text may be overwritten by a later
  // setlocale call, so it is copied into a string at once.
  TLocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~TLocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST(ObjFile, CommaLocaleChangesNothing) {
  // Must be built before the locale changes, or it would save and later restore the comma locale.
  // Its destructor also runs when an ASSERT returns early.
  TLocaleGuard guard;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/setup makes it)";
  // In this locale the C library's own number functions stop at the point and would read 1.5 as 1,
  // so the fractions show which reader is used. The axes turn as usual: (1.5, -0.25, 0.125)
  // becomes (1.5, -0.125, -0.25).
  const TImportedMesh imported = Parse("v 1.5 -0.25 0.125\nvt 0.5 .75\nf 1/1 1/1 1/1\n");
  EXPECT_EQ(imported.Mesh.Vertices, (std::vector<TVec3>{{1.5f, -0.125f, -0.25f}}));
  EXPECT_EQ(imported.Mesh.TexVertices, (std::vector<TVec3>{{0.5f, 0.75f, 0}}));
}

}  // namespace
