/*
 * Feeds OBJ text held in memory to ParseObj and compares the mesh, the texture name and the error
 * text with exact expected values. Material libraries come from a map behind a reader callback
 * that logs each requested name, so a test sees what was loaded and also what was never asked for.
 * Texts without libraries go through Parse, and ExpectMesh compares the resulting tables and
 * counts. Two tests near the end use a temporary folder, one to follow the path from disk and one
 * to check the name rule. The last test switches the locale of the whole process, so it depends on
 * its guard to switch it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "files/ObjFile.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

namespace {

// The span borrows the string's bytes. A temporary argument is fine inside a ParseObj call,
// because it lives until the full expression ends, but a span kept in a variable would dangle.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Side files by name; records every name the reader asks for.
struct TNamedFiles {
  std::map<std::string, std::string> Files;
  std::vector<std::string> Asked;

  // The callback captures this, so the object must outlive it and sees later changes to Files.
  TNamedFileReader Reader() {
    return [this](const std::string& name) {
      // Logged before the lookup, so a name that is then not found still appears in Asked.
      Asked.push_back(name);
      const auto file = Files.find(name);
      if (file == Files.end()) throw TIoError("File not found");
      return std::vector<uint8_t>(file->second.begin(), file->second.end());
    };
  }
};

// With no side files, any library named in the text would be reported as not found.
TImportedMesh Parse(const std::string& text) {
  TNamedFiles none;
  return ParseObj(Bytes(text), none.Reader());
}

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
  // The counts must match the table lengths. FaceCount also covers TexFaces, whose length is fixed
  // by the expected table.
  EXPECT_EQ(mesh.VertexCount, static_cast<int32_t>(mesh.Vertices.size()));
  EXPECT_EQ(mesh.TexVertexCount, static_cast<int32_t>(mesh.TexVertices.size()));
  EXPECT_EQ(mesh.FaceCount, static_cast<int32_t>(mesh.Faces.size()));
  EXPECT_EQ(mesh.Scale, 0.0f);
}

// Deliberately not a square: diagonal 1-3 has length sqrt(26) and diagonal 2-4 sqrt(17), so a cut
// along the shorter one would give other triangles than a fan from corner 1.
const std::string kSquare =
    "v 0 0 0\nv 4 0 0\nv 5 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

TEST(ObjFile, FilesReadToTheMeshAnMshFileWouldGive) {
  const std::vector<TVec3> squareVertices = {{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {0, 1, 0}};
  // The third component stays 0 even when the file gives one: "vt 0.25 0.5 0.75" is expected as
  // (0.25, 0.5, 0).
  const std::vector<TVec3> squareTex = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Expected indices are zero-based, the file's are one-based. A fan joins corner 1 to each
  // following pair, so texture corners 4 3 2 1 1 become (3,2,1), (3,1,0), (3,0,0). A negative
  // index is added to the count read so far: with four vertices, -1 -2 -4 gives 3, 2, 0. With four
  // texture vertices in the file, the shared one for bare corners gets index 4.
  struct {
    const char* what;
    std::string text;
    TExpectedMesh expected;
  } const cases[] = {
      {"a triangle; w values and normals are dropped",
       "# one\nv 0 0 0 1\nv 1.5 0 0\nv 0 2.5 1\nvt 0.25 0.5 0.75\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
       "f 1/1/1 2/2/1 3/3/1\n",
       {{{0, 0, 0}, {1.5f, 0, 0}, {0, 2.5f, 1}}, {{0.25f, 0.5f, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {{0, 1, 2}}}},
      // the library's own triangulation would cut along the shorter diagonal 2-4
      {"a quad, cut from its first corner", kSquare + "f 1/1 2/2 3/3 4/4\n",
       {squareVertices, squareTex, {{0, 1, 2}, {0, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}}},
      {"a polygon whose texture corners run the other way",
       kSquare + "v 2 3 0\nf 1/4 2/3 3/2 4/1 5/1\n",
       {{{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {0, 1, 0}, {2, 3, 0}},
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
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
      {"objects and groups merge in file order; lines, points and short faces add nothing",
       "o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nl 1 2\np 3\n"
       "o second\nv 0 0 1\nv 1 0 1\nv 0 1 1\ng part\nf -3 -2 -1\nf 4 5\ng\nf 6 1 2\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
        {{0, 0, 0}},
        {{0, 1, 2}, {3, 4, 5}, {5, 0, 1}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
      {"a forward reference and CR LF line ends", "f 1 2 3\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}}, {{0, 1, 2}}, {{0, 0, 0}}}},
      {"vertices without faces", "v 1 2 3\nvt 0.5\n", {{{1, 2, 3}}, {{0.5f, 0, 0}}, {}, {}}},
      {"an empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TImportedMesh imported = Parse(c.text);
    ExpectMesh(imported.Mesh, c.expected);
    EXPECT_EQ(imported.TextureName, "");
  }
}

TEST(ObjFile, RefusedFiles) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 1\n";
  // Positive indices are checked against the whole file, negative ones against what precedes the
  // face, so a vertex after the face cannot rescue "-2". Face numbers count the short faces too:
  // the two-corner face adds no triangle, yet the bad face after it is reported as face 3.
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
      {"v 0 0 0\nv 1 1e39 0\n", "Vertex 2 has a coordinate too large for a 32-bit float"},
      {"vt 0 -1e40\n", "Texture vertex 1 has a coordinate too large for a 32-bit float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      // The message is a std::string, so this compares characters, not pointers.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

std::string Repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Turns the outcome into one string, which suits inputs too long to print in a trace. Exceptions
// other than TFormatError pass through and fail the test.
std::string Refusal(const std::string& text) {
  try {
    Parse(text);
  } catch (const TFormatError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(ObjFile, TheSixteenBitLimitsOfTheMshFile) {
  const std::string mostVertices = Repeated("v 1 2 3\n", 65535);
  // The last vertex is reached both ways: 65535 from the front and -1 from the back each become
  // index 65534.
  const TImportedMesh largest = Parse(mostVertices + "f 1 65535 -1\n");
  EXPECT_EQ(largest.Mesh.VertexCount, 65535);
  EXPECT_EQ(largest.Mesh.Faces, (std::vector<TFace>{{0, 65534, 65534}}));
  EXPECT_EQ(Refusal(mostVertices + "v 0 0 0\n"), "The mesh file has 65536 vertices, more than 65535");

  // a polygon of n corners is n - 2 triangles
  std::string polygon = "v 0 0 0\nf";
  // Every corner is vertex 1, so one vertex is enough, and triangles without area must be
  // accepted. The 65537 corners give 65535 triangles, and one more corner passes the limit.
  for (int i = 0; i < 65537; ++i) polygon += " 1";
  EXPECT_EQ(Parse(polygon + "\n").Mesh.FaceCount, 65535);
  EXPECT_EQ(Refusal(polygon + " 1\n"), "The mesh file has 65536 triangles, more than 65535");

  // the shared texture vertex counts too
  const std::string mostTexVertices = "v 0 0 0\n" + Repeated("vt 0 0\n", 65535);
  // Each corner names a texture vertex, so no shared one is added and the count stays at 65535.
  EXPECT_EQ(Parse(mostTexVertices + "f 1/1 1/2 1/3\n").Mesh.TexVertexCount, 65535);
  // The bare third corner needs the shared texture vertex, which would be number 65536.
  EXPECT_EQ(Refusal(mostTexVertices + "f 1/1 1/2 1\n"),
            "The mesh file has 65536 texture vertices, more than 65535");
}

// The -s option and its three numbers come before the file name and must not end up in it.
const std::string kMaterials =
    "# the first material has no texture, the one the faces use comes later\n"
    "newmtl plain\nKd 1 1 1\n"
    "newmtl head\nmap_Kd head.png\n"
    "newmtl body\nmap_Kd -s 1 1 1 textures/body.png\n";

TEST(ObjFile, TheTextureIsTheFirstFacesMaterialsMapKd) {
  // The first face has no material and the second has one without a texture, so both are passed
  // over. The third uses body, which wins although head stands earlier in the library.
  const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl plain\nf 1 2 3\nusemtl body\nf 3 2 1\n"
                            "usemtl head\nf 1 2 3\n";
  TNamedFiles files;
  files.Files["skin.mtl"] = kMaterials;
  TImportedMesh imported = ParseObj(Bytes("mtllib skin.mtl\n" + faces), files.Reader());
  EXPECT_EQ(imported.TextureName, "textures/body.png");
  // The library is read once, and the texture is only named, never requested from the reader.
  EXPECT_EQ(files.Asked, (std::vector<std::string>{"skin.mtl"}));
  EXPECT_EQ(imported.Mesh.FaceCount, 4);

  // no face uses a material with a texture: the first material that has one
  imported = ParseObj(Bytes("mtllib skin.mtl\nusemtl plain\nv 0 0 0\nf 1 1 1\n"), files.Reader());
  EXPECT_EQ(imported.TextureName, "head.png");

  // a texture outside the folder is not offered
  files.Files["far.mtl"] = "newmtl far\nmap_Kd ../far.png\nnewmtl abs\nmap_Kd /textures/abs.png\n";
  // One path climbs out of the folder and the other is absolute, so the fallback to the first
  // textured material finds nothing to offer either.
  EXPECT_EQ(ParseObj(Bytes("mtllib far.mtl\nusemtl far\n"), files.Reader()).TextureName, "");
}

TEST(ObjFile, MaterialLibrariesOutsideTheFolderOrMissingCostOnlyTheTexture) {
  const std::string mesh = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl body\nf 1 2 3\n";
  TNamedFiles files;
  files.Files["empty.mtl"] = "# no materials\n";
  files.Files["skin.mtl"] = kMaterials;
  // The first four names leave the folder or carry a scheme. "a/../../skin.mtl" goes down one
  // level and up two, so checking only the start of a name would miss it.
  const char* libraries[] = {"../skin.mtl", "/skin.mtl", "file:skin.mtl", "a/../../skin.mtl", "missing.mtl",
                             "empty.mtl"};
  for (const char* library : libraries) {
    SCOPED_TRACE(library);
    files.Asked.clear();
    const TImportedMesh imported = ParseObj(Bytes(std::string("mtllib ") + library + "\n" + mesh), files.Reader());
    EXPECT_EQ(imported.TextureName, "");
    EXPECT_EQ(imported.Mesh.Faces, (std::vector<TFace>{{0, 1, 2}}));
    const bool inFolder = library == std::string("missing.mtl") || library == std::string("empty.mtl");
    // The empty texture name alone proves little, since the map would not find "../skin.mtl"
    // either. An empty Asked shows that the name was refused before any lookup.
    EXPECT_EQ(files.Asked, inFolder ? std::vector<std::string>{library} : std::vector<std::string>{});
  }
  // an empty library before a good one
  files.Asked.clear();
  // A library without materials must not end the search through the later ones.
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

  const TImportedMesh imported = ReadObjFile(obj);
  EXPECT_EQ(imported.Mesh.FaceCount, 2);
  // ReadObjFile joins the name to the OBJ file's folder, where ParseObj returns it as written. The
  // image is never created here, so the reader must not require it to exist.
  EXPECT_EQ(imported.TextureName, dir.Path("model/textures/body.png"));

  try {
    // A missing library costs only the texture, but a missing OBJ file is an error for the caller.
    ReadObjFile(dir.Path("model/missing.obj"));
    ADD_FAILURE() << "opened";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

TEST(ImportedMesh, NamesInTheFolder) {
  // Dots count only as a whole ".." component, a backslash does not separate components, and a
  // colon is allowed once a slash has come before it.
  for (const char* name : {"a.mtl", "sub/a.mtl", "./a.mtl", "a..b.png", "..a/b", "a/b:c.png", "sub\\..\\a"})
    EXPECT_TRUE(IsNameInFolder(name)) << name;
  for (const char* name : {"", "/a.mtl", "..", "../a.mtl", "sub/../../a.mtl", "sub/..", "c:a.png", "C:\\a.png",
                           "data:text/plain,x", "file:///a.mtl", "http://h/a.mtl"})
    EXPECT_FALSE(IsNameInFolder(name)) << name;
  // The explicit length keeps the embedded NUL and what follows it; without it the string would be
  // just "a".
  EXPECT_FALSE(IsNameInFolder(std::string("a\0/../../b", 10)));

  TTempDir dir;
  // The callback checks names itself, so a caller that skips IsNameInFolder still gets a format
  // error and not a file from outside the folder.
  EXPECT_THROW(FilesBeside(dir.Path("man.obj"))("../secret"), TFormatError);
}

// Restores the C library's locale however the test ends.
class TLocaleGuard {
 public:
  // Passing a null pointer only queries the locale. The result is copied because later setlocale
  // calls may overwrite the returned buffer.
  TLocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~TLocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST(ObjFile, CommaLocaleChangesNothing) {
  // Must come before the switch, to save the old locale. A failed ASSERT returns early, and the
  // destructor still restores it.
  TLocaleGuard guard;
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/setup makes it)";
  // A parser that followed the locale would stop at the point and read 1.5 as 1. The values are
  // exact binary fractions, so plain equality is enough.
  const TImportedMesh imported = Parse("v 1.5 -0.25 0.125\nvt 0.5 .75\nf 1/1 1/1 1/1\n");
  EXPECT_EQ(imported.Mesh.Vertices, (std::vector<TVec3>{{1.5f, -0.25f, 0.125f}}));
  EXPECT_EQ(imported.Mesh.TexVertices, (std::vector<TVec3>{{0.5f, 0.75f, 0}}));
}

}  // namespace
