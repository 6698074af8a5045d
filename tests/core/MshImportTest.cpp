#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/MshFile.h"
#include "files/NumberGrammar.h"
#include "model/TextForms.h"
#include "platform/Errors.h"
#include "support/MeshSentinel.h"
#include "support/ScriptedDialogs.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TMesh Parse(const std::string& text) {
  TMesh mesh;
  ParseMsh(Bytes(text), mesh);
  return mesh;
}


const std::string kOneTriangle =
    "3 1 3\n"
    "0 0 0\n"
    "1.5 0 0\n"
    "0 2.5 1\n"
    "1 2 3\n"
    "0 0 0\n"
    "1 0 0\n"
    "0 1 0\n"
    "1 2 3";

TEST(MshImport, OneTriangle) {
  const TMesh mesh = Parse(kOneTriangle);
  EXPECT_EQ(mesh.VertexCount, 3);
  EXPECT_EQ(mesh.FaceCount, 1);
  EXPECT_EQ(mesh.TexVertexCount, 3);
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{0, 0, 0}, {1.5f, 0, 0}, {0, 2.5f, 1}}));
  EXPECT_EQ(mesh.TexVertices, (std::vector<TVec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(mesh.Faces, (std::vector<TFace>{{0, 1, 2}}));
  EXPECT_EQ(mesh.TexFaces, (std::vector<TFace>{{0, 1, 2}}));
}

TEST(MshImport, RecordsAreLinesAndTheRestIsIgnored) {
  // comments and fourth values after a record, CR LF line ends, hexadecimal
  // indices and counts, a header whose order differs from the sections' order,
  // and an index that wraps modulo 65536
  const TMesh mesh = Parse(
      "$4 2 0x2 exported by hand\r\n"
      "1 2 3 4.5 a comment\r\n"
      "-1 -2 -3\r\n"
      "5. .5 e5\r\n"
      "+1e1 -1E-1 0\r\n"
      "1 $2 0x3 # first\r\n"
      "4 65537 -65534 # 65537 wraps to 1, -65534 to 2\r\n"
      "0.25 0.75 0\r\n"
      "1 1 1 texture\r\n"
      "1 2 1\r\n"
      "2 1 2\r\n");
  EXPECT_EQ(mesh.VertexCount, 4);
  EXPECT_EQ(mesh.FaceCount, 2);
  EXPECT_EQ(mesh.TexVertexCount, 2);
  EXPECT_EQ(mesh.Vertices,
            (std::vector<TVec3>{{1, 2, 3}, {-1, -2, -3}, {5, 0.5f, 0}, {10, -0.1f, 0}}));
  EXPECT_EQ(mesh.Faces, (std::vector<TFace>{{0, 1, 2}, {3, 0, 1}}));
  EXPECT_EQ(mesh.TexVertices, (std::vector<TVec3>{{0.25f, 0.75f, 0}, {1, 1, 1}}));
  EXPECT_EQ(mesh.TexFaces, (std::vector<TFace>{{0, 1, 0}, {1, 0, 1}}));
}

TEST(MshImport, AnEarlyEndReadsZeros) {
  // the file stops inside the vertex section, then at a Ctrl-Z whose tail
  // would not convert
  TMesh mesh = Parse("3 0 0\n1 2 3\n4 5");
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{1, 2, 3}, {4, 5, 0}, {0, 0, 0}}));
  mesh = Parse(std::string("2 0 1\n1 2 3\n4 5 6\n7 8\x1a" "9 nonsense\n"));
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(mesh.TexVertices, (std::vector<TVec3>{{7, 8, 0}}));
  mesh = Parse("");
  EXPECT_EQ(mesh.VertexCount, 0);
  EXPECT_TRUE(mesh.Vertices.empty());
}

TEST(MshImport, EveryTruncationFailsCleanlyUntilTheLastIndex) {
  // The last texture index is the last byte: a shorter file lacks an index,
  // which reads as 0 and so points outside the table. Only a cut before the
  // triangle count leaves a file without triangles, which is a valid mesh.
  for (size_t n = 0; n < kOneTriangle.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string prefix = kOneTriangle.substr(0, n);
    TMesh mesh = Sentinel();
    if (n < 3) {
      ParseMsh(Bytes(prefix), mesh);
      EXPECT_EQ(mesh.FaceCount, 0);
      EXPECT_EQ(mesh.Vertices.size(), static_cast<size_t>(mesh.VertexCount));
    } else {
      EXPECT_THROW(ParseMsh(Bytes(prefix), mesh), TFormatError);
      ExpectSentinel(mesh);
    }
  }
  EXPECT_EQ(Parse(kOneTriangle).TexFaces, (std::vector<TFace>{{0, 1, 2}}));
}

TEST(MshImport, RefusedFiles) {
  const std::string zeros = "0 0 0\n";
  struct {
    std::string text;
    std::string message;
  } const cases[] = {
      {"-1 0 0", "The mesh file has a negative vertex count"},
      {"0 -1 0", "The mesh file has a negative triangle count"},
      {"0 0 -$1", "The mesh file has a negative texture vertex count"},
      {"65536 0 0", "The mesh file has 65536 vertices, more than 65535"},
      {"0 2147483647 0", "The mesh file has 2147483647 triangles, more than 65535"},
      {"0 0 70000", "The mesh file has 70000 texture vertices, more than 65535"},
      {"1 1 1\n" + zeros + "1 1 2\n", "Triangle 1 refers to vertex 2, but the mesh has 1 vertex"},
      {"3 2 3\n" + zeros + zeros + zeros + "1 2 3\n3 70000 1\n",
       "Triangle 2 refers to vertex 70000, but the mesh has 3 vertices"},
      {"0 1 0\n1 1 1\n", "Triangle 1 refers to vertex 1, but the mesh has 0 vertices"},
      {"3 1 1\n" + zeros + zeros + zeros + "1 2 3\n" + zeros + "1 1 0\n",
       "Texture triangle 1 refers to texture vertex 0, but the mesh has 1 texture vertex"},
      {"3 1 2\n" + zeros + zeros + zeros + "1 2 3\n" + zeros + zeros + "1 2 65536\n",
       "Texture triangle 1 refers to texture vertex 65536, but the mesh has 2 texture vertices"},
      // a file cut after the header: the indices read as 0
      {"3 1 3\n", "Triangle 1 refers to vertex 0, but the mesh has 3 vertices"},
      {"2 0 0\n0 0 0\n1 1e39 0\n", "Vertex 2 has a coordinate too large for a 32-bit float"},
      {"0 0 1\n-1e40 0 0\n", "Texture vertex 1 has a coordinate too large for a 32-bit float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMesh mesh = Sentinel();
    try {
      ParseMsh(Bytes(c.text), mesh);
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    ExpectSentinel(mesh);
  }
}

TEST(MshImport, MalformedNumbersAreInvalidNumericInput) {
  const std::string cases[] = {
      "1 0 0\n1,5 2 3\n",     // comma as the decimal separator
      "1.0 0 0\n",            // a real where a count belongs
      "3 1 0\n0 0 0\n0 0 0\n0 0 0\n1 2 x\n",
      "1 0 0\n1 2 3e\n",
      "2147483648 0 0\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    TMesh mesh = Sentinel();
    try {
      ParseMsh(Bytes(text), mesh);
      ADD_FAILURE() << "accepted";
    } catch (const TIoError& e) {
      EXPECT_STREQ(e.what(), "Invalid numeric input");
    }
    ExpectSentinel(mesh);
  }
}

TEST(MshImport, NormaliseCentresOnTheMeanNotTheBoundingBox) {
  TMesh mesh;
  mesh.Vertices = {{0, 0, 5}, {0, 0, 6}, {0, 0, 7}, {4, 8, 9}};
  mesh.VertexCount = 4;
  EXPECT_EQ(NormaliseMesh(mesh), 4.0f);
  // mean x 1 and mean y 2, where the box centre would be 2 and 4
  EXPECT_EQ(mesh.Vertices,
            (std::vector<TVec3>{{-1, -2, 0}, {-1, -2, 1}, {-1, -2, 2}, {3, 6, 4}}));

  // the mean is a 32-bit sum of x / count in vertex order: 0.1 / 3 three times
  // is not 0.1 in floats
  TMesh thirds;
  thirds.Vertices = {{0.1f, 0, 0}, {0.1f, 0, 0}, {0.1f, 0, 0}};
  thirds.VertexCount = 3;
  float mean = 0;
  for (int i = 0; i < 3; ++i) mean += 0.1f / 3.0f;
  ASSERT_NE(mean, 0.1f);
  NormaliseMesh(thirds);
  EXPECT_EQ(thirds.Vertices[0].x, 0.1f - mean);

  TMesh empty;
  EXPECT_EQ(NormaliseMesh(empty), 0.0f);
}

TEST(MshImport, HeightPromptAnswers) {
  const char* rejected[] = {"", " ", "12abc", "1e", "0", "-0", ".", "-3", "1e39", "1e-50", "2 ",
                            "1,8", "inf", "nan", "\t2"};
  const char* accepted[] = {"180", "1.8E2", " 2", "   .5", "3.4e38", "1e-40"};
  for (const char* text : rejected) EXPECT_FALSE(IsValidHeightText(text)) << '"' << text << '"';
  for (const char* text : accepted) EXPECT_TRUE(IsValidHeightText(text)) << '"' << text << '"';
}

TEST(MshImport, HeightsWhoseScaleOrFactorIsNotFiniteAreAskedAgain) {
  struct {
    const char* text;
    float currentHeight;
    bool accepted;
  } const cases[] = {
      {"2", 4, true},
      {"1e-40", 4, false},       // Scale 532 / 1e-40 overflows
      {"1e-30", 4, true},        // small, but both divisions stay finite
      {"3.4e38", 4, true},       // factor 8.5e37
      {"3.4e38", 0.5f, false},   // factor overflows
      {"1e-30", 1e20f, false},   // factor underflows to 0
      {"1e-40", 0, false},       // Scale overflows even on a flat mesh
      {"3.4e38", 1e-45f, true},  // a subnormal range is flat: no factor is taken
      {"12abc", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on a mesh of height " + std::to_string(c.currentHeight));
    EXPECT_EQ(AcceptedHeight(c.text, c.currentHeight, 532).has_value(), c.accepted);
  }
  EXPECT_TRUE(IsFlatHeight(0));
  EXPECT_TRUE(IsFlatHeight(1e-45f));
  EXPECT_TRUE(IsFlatHeight(std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(IsFlatHeight(1e-30f));
}

// Restores the C library's locale however the test ends.
class TLocaleGuard {
 public:
  TLocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~TLocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST(MshImport, CommaLocaleChangesNothing) {
  TLocaleGuard guard;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/setup makes it)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  const TMesh mesh = Parse("1 0 1\n1.5 -0.25 2e-1\n0.5 .75 0\n");
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{1.5f, -0.25f, 0.2f}}));
  EXPECT_EQ(mesh.TexVertices, (std::vector<TVec3>{{0.5f, 0.75f, 0}}));
  EXPECT_THROW(Parse("1 0 0\n1,5 2 3\n"), TIoError);
  EXPECT_EQ(ParseRealText("1.8E2"), 180.0);
  EXPECT_FALSE(IsRealText("1,5"));
  EXPECT_TRUE(IsValidHeightText(" 2.5"));
  EXPECT_EQ(VertexLine(mesh.Vertices[0]), "(1.5000;-0.2500;0.2000)");
  EXPECT_EQ(CursorText({0.25f, 0, -1.5f}, 312, 140),
            "Cursor position: (0.25;0.00;-1.50) Screen coord-s: (312;140)");
}

}  // namespace
