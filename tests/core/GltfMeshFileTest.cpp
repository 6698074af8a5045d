/*
 * Checks that glTF text and GLB bytes become the editor's triangle mesh and texture, and that
 * damaged or unsupported input is refused with the expected message. The tests mostly build a
 * small JSON document and a binary buffer in memory, patch the text by swapping one fragment, and
 * hand the bytes to ParseGltfMesh with a reader that serves named buffers from a map. Two tests go
 * through ReadGltfMeshFile and a temporary folder instead. A shared fixture, held once as text and
 * once as binary, is compared with a single expected mesh, so both containers must agree. Refusals
 * arrive as TFormatError, and a file that cannot be opened as TIoError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/GltfExport.h"
#include "files/GltfMeshFile.h"
#include "platform/Errors.h"
#include "rig/Pose.h"
#include "support/GltfBytes.h"
#include "support/GltfFixtures.h"
#include "support/ImportChecks.h"
#include "support/TempDir.h"

namespace {

using namespace gltf_bytes;

// A folder held in memory: Files maps a name to its bytes, and Asked keeps the names requested, in
// order, so a test can prove that a refused name never reached the reader.
struct TNamedFiles {
  std::map<std::string, std::vector<uint8_t>> Files;
  std::vector<std::string> Asked;

  // The returned function captures this, so the object must outlive every use of the reader. The
  // name is recorded before the lookup, so a request for an absent file is also seen in Asked
  // before the TIoError leaves.
  TNamedFileReader Reader() {
    return [this](const std::string& name) {
      Asked.push_back(name);
      const auto file = Files.find(name);
      if (file == Files.end()) throw TIoError("File not found");
      return file->second;
    };
  }
};

// The fixture's buffer: a quad's positions (glTF's y up), texture coordinates,
// 16-bit indices, 8-bit indices and a triangle's positions.
std::vector<uint8_t> FixtureBuffer() {
  std::vector<uint8_t> bytes;
  // Four corners of 12 bytes each: (0, 0, 0), (1, 0, 0), (1, 2, 0.5) and (0, 2, -3). The uneven z
  // values make a wrong sign or a swapped axis show up, since the editor's y is glTF's -z: the
  // last corner must come out as (0, 3, 2).
  Append<float>(bytes, {0, 0, 0, 1, 0, 0, 1, 2, 0.5f, 0, 2, -3});  // 0: 48 bytes
  Append<float>(bytes, {0, 0, 1, 0, 1, 1, 0.25f, 0.5f});         // 48: 32 bytes
  Append<uint16_t>(bytes, {0, 1, 2, 0, 2, 3});                   // 80: 12 bytes
  // The fourth byte belongs to no accessor. It keeps the floats that follow at offset 96, a
  // multiple of 4, as glTF asks of float data. Offset 93, the second index, is changed by a later
  // test, so moving these bytes means changing that offset too.
  Append<uint8_t>(bytes, {3, 2, 1, 0});                           // 92: 3 bytes and padding
  Append<float>(bytes, {5, 6, 7, 0.25f, 0, 0, 0, 0, 1});          // 96: 36 bytes
  return bytes;
}

// Mesh 0 is the textured quad; mesh 1 turns one of its triangles round with the
// same accessors, skips a line primitive and adds an untextured triangle.
std::string FixtureJson(const std::string& buffer) {
  // The argument is a whole JSON buffer object, so the same text serves an embedded buffer, one
  // from a named file and the BIN chunk of a GLB. The line primitive names accessor 99 on purpose:
  // the file has only 0 to 4, so it can be read only if a primitive of lines is skipped before its
  // attributes are looked up. The spacing matters as well, for the tests find fragments by their
  // exact text.
  return R"({"asset": {"version": "2.0"},
  "buffers": [)" + buffer + R"(],
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 48},
    {"buffer": 0, "byteOffset": 48, "byteLength": 32},
    {"buffer": 0, "byteOffset": 80, "byteLength": 12},
    {"buffer": 0, "byteOffset": 92, "byteLength": 3},
    {"buffer": 0, "byteOffset": 96, "byteLength": 36}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
    {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 3, "componentType": 5121, "count": 3, "type": "SCALAR"},
    {"bufferView": 4, "componentType": 5126, "count": 3, "type": "VEC3"}],
  "images": [{"uri": "skin%20tone.png"}],
  "textures": [{"source": 0}],
  "materials": [{"name": "untextured"}, {"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
  "meshes": [
    {"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 1}]},
    {"primitives": [
      {"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 3, "material": 0},
      {"attributes": {"POSITION": 99}, "mode": 1},
      {"attributes": {"POSITION": 4}}]}],
  "nodes": [{"mesh": 0, "translation": [10, 10, 10]}, {"mesh": 1}],
  "scenes": [{"nodes": [0, 1]}]})";
}

// Built while the program starts, after nothing but function definitions, and shared by the tests
// as a constant; each test patches its own copy.
const std::string kGltf = FixtureJson(EmbeddedBuffer(FixtureBuffer()));

// The buffer has a length but no uri, which in a GLB means that its bytes are the BIN chunk. The
// 132 is the size of FixtureBuffer: 48 + 32 + 12 + 4 + 36.
const std::vector<uint8_t> kGlb = Glb(FixtureJson(R"({"byteLength": 132})"), FixtureBuffer());

// Replaces the first match only, so a fragment that occurs more than once changes its earliest
// place: "material": 1 is the one in mesh 0. A fragment that is not found throws, since a case
// that silently parsed the unchanged fixture would test nothing. The text is taken by value, which
// leaves the shared fixture untouched and lets calls be nested.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::invalid_argument("not in the fixture: " + from);
  return text.replace(at, from.size(), to);
}

// For input that needs no other files: the reader's map is empty, so a buffer named by a file uri
// would end in TIoError, not TFormatError. The map lives until the parse returns, which covers the
// reader's pointer to it.
TImportedMesh Parse(std::span<const uint8_t> bytes) {
  TNamedFiles none;
  return ParseGltfMesh(bytes, none.Reader());
}

// Compares exactly, without a tolerance: the fixture's numbers and the sums with 10 are all exact
// in float. The third corner, for instance, is (1, 2, 0.5), moved to (11, 12, 10.5) and then
// turned to (11, -10.5, 12).
void ExpectFixtureMesh(const TImportedMesh& imported) {
  const TMesh& mesh = imported.Mesh;
  // editor (x, y, z) = glTF (x, -z, y); mesh 0 moved by its node's
  // translation (10, 10, 10), then mesh 1 where it is stored: its node places
  // the positions it shares with mesh 0 apart from them
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{10, -10, 10}, {11, -10, 10}, {11, -10.5f, 12}, {10, -7, 12},
                                               {0, 0, 0}, {1, 0, 0}, {1, -0.5f, 2}, {0, 3, 2},
                                               {5, -7, 6}, {0.25f, 0, 0}, {0, -1, 0}}));
  // (u, 1 - v), shared by both meshes, then the shared vertex of the
  // untextured triangle
  EXPECT_EQ(mesh.TexVertices,
            (std::vector<TVec3>{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0.25f, 0.5f, 0}, {0, 0, 0}}));
  // Corner numbers count across the whole mesh. Mesh 1 stores indices 3, 2, 1 and its placed copy
  // of the vertices starts at 4, which gives 7, 6, 5. The last triangle has no indices, so its
  // three positions are taken in order as 8, 9, 10.
  EXPECT_EQ(mesh.Faces, (std::vector<TFace>{{0, 1, 2}, {0, 2, 3}, {7, 6, 5}, {8, 9, 10}}));
  // Texture corners are numbered separately. Both meshes read the same coordinates with the same
  // mapping, so the third triangle refers to 3, 2, 1 without an offset, while the untextured one
  // repeats the single shared vertex 4.
  EXPECT_EQ(mesh.TexFaces, (std::vector<TFace>{{0, 1, 2}, {0, 2, 3}, {3, 2, 1}, {4, 4, 4}}));
  // The count fields are checked beside the vectors because they are separate members and must
  // agree with them.
  EXPECT_EQ(mesh.VertexCount, 11);
  EXPECT_EQ(mesh.TexVertexCount, 5);
  EXPECT_EQ(mesh.FaceCount, 4);
  // The uri is skin%20tone.png; the name is expected with its percent escape decoded.
  EXPECT_EQ(imported.TextureName, "skin tone.png");
}

TEST(GltfMeshFile, TextWithAnEmbeddedBufferAndBinaryReadToTheSameMesh) {
  {
    SCOPED_TRACE(".gltf");
    ExpectFixtureMesh(Parse(Bytes(kGltf)));
  }
  {
    SCOPED_TRACE(".glb");
    ExpectFixtureMesh(Parse(kGlb));
  }
}

TEST(GltfMeshFile, InterleavedAttributesNormalisedTextureCoordinatesAndWideIndices) {
  // Each vertex takes 16 bytes, three floats and then two 16-bit numbers, so four vertices fill 64
  // bytes and the six 32-bit indices start there. The second accessor reads the same view from
  // byte 12 on, and both step by the view's stride of 16.
  std::vector<uint8_t> buffer;
  const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const uint16_t texture[4][2] = {{0, 0}, {65535, 0}, {65535, 65535}, {0, 32768}};
  for (int i = 0; i < 4; ++i) {
    Append<float>(buffer, {corners[i][0], corners[i][1], corners[i][2]});
    Append<uint16_t>(buffer, {texture[i][0], texture[i][1]});
  }
  Append<uint32_t>(buffer, {0, 1, 2, 2, 3, 0});
  const std::string json = R"({"asset": {"version": "2.0"},
    "buffers": [)" + EmbeddedBuffer(buffer) + R"(],
    "bufferViews": [{"buffer": 0, "byteLength": 64, "byteStride": 16},
                    {"buffer": 0, "byteOffset": 64, "byteLength": 24}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
      {"bufferView": 0, "byteOffset": 12, "componentType": 5123, "normalized": true, "count": 4, "type": "VEC2"},
      {"bufferView": 1, "componentType": 5125, "count": 6, "type": "SCALAR"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2}]}]})";
  const TMesh mesh = Parse(Bytes(json)).Mesh;
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}));
  // Normalised 16-bit values are divided by 65535, not 65536, so 32768 is slightly more than a
  // half. The expected value is worked out in float in the same way, which lets the comparison be
  // exact.
  EXPECT_EQ(mesh.TexVertices, (std::vector<TVec3>{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1 - 32768 / 65535.0f, 0}}));
  EXPECT_EQ(mesh.Faces, (std::vector<TFace>{{0, 1, 2}, {2, 3, 0}}));
  // With one textured primitive, both tables start at 0 and the corner numbers are the same. The
  // last check then sets the stride to 8, less than the 12 bytes of a position.
  EXPECT_EQ(mesh.TexFaces, mesh.Faces);

  // a stride shorter than an element
  EXPECT_THROW(Parse(Bytes(Replaced(json, R"("byteStride": 16)", R"("byteStride": 8)"))), TFormatError);
}

// Tries every proper prefix, from no bytes at all up to all but the last; the whole file is left
// out because it is valid. Each length must end in TFormatError, so another exception escaping
// from the JSON library or from a vector would fail the test.
TEST(GltfMeshFile, EveryTruncationIsRefused) {
  for (size_t n = 0; n < kGlb.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(Parse(std::span(kGlb).first(n)), TFormatError);
  }
  // The text ends with its closing brace and nothing after it, so even the longest prefix is
  // unfinished JSON.
  for (size_t n = 0; n < kGltf.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(Parse(Bytes(kGltf.substr(0, n))), TFormatError);
  }
}

TEST(GltfMeshFile, RefusedFiles) {
  std::vector<uint8_t> nan = FixtureBuffer();
  const float quietNan = std::numeric_limits<float>::quiet_NaN();
  // Byte 16 is the y of the second position: 12 bytes for the first, then 4 for x. Messages number
  // vertices from 1, hence "Vertex 2" in the case that uses this buffer.
  std::memcpy(nan.data() + 16, &quietNan, 4);
  // Each case breaks one thing in the fixture. Most sit just past a limit: accessor 5 where 0 to 4
  // exist, 7 indices (14 bytes) in a view of 12, or a view of 40 bytes from 96 in a buffer of 132.
  // The vertex case adds 65528 to the 8 of the two placed quads, 65536 in all. Primitives are
  // numbered as stored, so the skipped line primitive still counts and the triangle after it is
  // primitives[2].
  struct {
    std::string what;
    std::string json;
    std::string message;
  } const cases[] = {
      {"an index accessor out of range", Replaced(kGltf, R"("indices": 2)", R"("indices": 5)"),
       "The glTF file cannot be read: primitive indices accessor out of bounds"},
      {"an index accessor past its buffer view",
       Replaced(kGltf, R"("componentType": 5123, "count": 6)", R"("componentType": 5123, "count": 7)"),
       "accessors[2] reaches past the end of bufferViews[2]"},
      {"texture coordinates not one per position",
       Replaced(kGltf, R"("count": 4, "type": "VEC3")", R"("count": 3, "type": "VEC3")"),
       "meshes[0].primitives[0] has 3 positions but 4 texture coordinates"},
      {"a buffer view past its buffer", Replaced(kGltf, R"("byteOffset": 96, "byteLength": 36)", R"("byteOffset": 96, "byteLength": 40)"),
       "bufferViews[4] reaches past the end of its buffer"},
      {"a position accessor of another type", Replaced(kGltf, R"("count": 3, "type": "VEC3")", R"("count": 3, "type": "VEC4")"),
       "accessors[4] (meshes[1].primitives[2] POSITION) is not a list of 3D vectors"},
      {"a missing accessor", Replaced(kGltf, R"("POSITION": 4)", R"("POSITION": 7)"),
       "meshes[1].primitives[2] POSITION refers to accessors[7], but the file has 5 accessors"},
      {"more vertices than an MSH file holds", Replaced(kGltf, R"({"bufferView": 4, "componentType": 5126, "count": 3)", R"({"componentType": 5126, "count": 65528)"),
       "The mesh file has 65536 vertices, more than 65535"},
      {"an unknown mode", Replaced(kGltf, R"("POSITION": 4})", R"("POSITION": 4}, "mode": 7)"),
       "meshes[1].primitives[2] has the unknown mode 7"},
      {"a node drawn twice", Replaced(kGltf, R"({"mesh": 1})", R"({"mesh": 1, "children": [0]})"),
       "nodes[0] appears twice in scenes[0]"},
      {"a node that is its own child", Replaced(kGltf, R"({"mesh": 1})", R"({"mesh": 1, "children": [1]})"),
       "nodes[1] appears twice in scenes[0]"},
      {"a scene naming a missing node", Replaced(kGltf, R"("nodes": [0, 1])", R"("nodes": [0, 2])"),
       "scenes[0] refers to nodes[2], but the file has 2 nodes"},
      {"a node naming a missing mesh", Replaced(kGltf, R"({"mesh": 1})", R"({"mesh": 2})"),
       "nodes[1] refers to meshes[2], but the file has 2 meshes"},
      {"a missing default scene", Replaced(kGltf, R"("scenes")", R"("scene": 1, "scenes")"),
       "The glTF file's scene is scenes[1], but the file has 1 scene"},
      {"a matrix of five numbers", Replaced(kGltf, R"({"mesh": 1})", R"({"mesh": 1, "matrix": [1, 0, 0, 0, 1]})"),
       "nodes[1] has a matrix of 5 numbers, not 16"},
      {"a translation of two numbers", Replaced(kGltf, R"("translation": [10, 10, 10])", R"("translation": [10, 10])"),
       "nodes[0] has a translation of 2 numbers, not 3"},
      {"a rotation of length 0", Replaced(kGltf, R"({"mesh": 1})", R"({"mesh": 1, "rotation": [0, 0, 0, 0]})"),
       "nodes[1] has a rotation that is not a turn"},
      {"a compressed mesh", Replaced(kGltf, R"("asset")", R"("extensionsRequired": ["KHR_draco_mesh_compression"], "asset")"),
       "The glTF file requires the extension KHR_draco_mesh_compression, which is not read"},
      {"a coordinate that is not a number", FixtureJson(EmbeddedBuffer(nan)),
       "Vertex 2 has a coordinate that is not a finite number"},
      {"not JSON", "{\"asset\": ", "The glTF file cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Parse(Bytes(c.json));
      // Records the failure without leaving the loop, so the remaining cases still run; the trace
      // names the case at fault. An exception that is not a TFormatError is not caught here and
      // fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      // Only the start is compared, so a case may leave out the details that the JSON or glTF
      // library adds after the reader's own words. An actual message shorter than the expected one
      // still fails, since substr then returns all of it.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }

  std::vector<uint8_t> buffer = FixtureBuffer();
  // Index values lie in the buffer and not in the JSON, so this case patches the bytes. The quad
  // has vertices 0 to 3, which makes 4 the first number out of range.
  buffer[93] = 4;  // the turned triangle's second corner
  try {
    Parse(Bytes(FixtureJson(EmbeddedBuffer(buffer))));
    ADD_FAILURE() << "accepted";
  } catch (const TFormatError& e) {
    EXPECT_STREQ(e.what(), "meshes[1].primitives[0] refers to vertex 4, but it has 4 vertices");
  }
}

// The tables are made and checked in blocks of a few thousand elements: a
// coordinate that is not finite is found, and numbered, wherever it lies.
TEST(GltfMeshFile, ACoordinateThatIsNotFiniteIsFoundInAnyBlockOfALargeMesh) {
  constexpr uint32_t kVertices = 6000;
  // Makes a GLB with 6000 positions and then 6000 texture coordinates, without indices, so 2000
  // triangles. An index of kVertices or more spoils nothing; passing kVertices twice therefore
  // gives the good file, and each case can spoil one table alone.
  const auto largeMesh = [&](uint32_t badVertex, uint32_t badTexVertex) {
    std::vector<float> values;
    for (uint32_t i = 0; i < kVertices; ++i) values.insert(values.end(), {float(i), float(i % 7), 1.0f});
    for (uint32_t i = 0; i < kVertices; ++i) values.insert(values.end(), {0.5f, float(i % 3) / 4});
    // Positions take three floats each, so this is the z of the chosen one. Texture coordinates
    // begin after 3 * 6000 floats and take two each, so the next line spoils a u. One value is NaN
    // and the other infinity, so both kinds of number that is not finite are covered.
    if (badVertex < kVertices) values[3 * badVertex + 2] = std::numeric_limits<float>::quiet_NaN();
    if (badTexVertex < kVertices) values[3 * kVertices + 2 * badTexVertex] = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> bin(values.size() * sizeof(float));
    // Copies the floats as they lie in memory. glTF data is little-endian, so the file is right
    // only on a little-endian machine.
    std::memcpy(bin.data(), values.data(), bin.size());
    const std::string n = std::to_string(kVertices);
    const std::string json =
        R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}}]}],)"
        R"( "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + n + R"(, "type": "VEC3"},)"
        R"( {"bufferView": 1, "componentType": 5126, "count": )" + n + R"(, "type": "VEC2"}],)"
        R"( "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(12 * kVertices) + "},"
        R"( {"buffer": 0, "byteOffset": )" + std::to_string(12 * kVertices) + R"(, "byteLength": )" +
        std::to_string(8 * kVertices) + "}],"
        R"( "buffers": [{"byteLength": )" + std::to_string(bin.size()) + "}]}";
    return Glb(json, bin);
  };
  const TImportedMesh whole = Parse(largeMesh(kVertices, kVertices));
  // Stops the test if the size is wrong, because the next lines index far into the vectors.
  ASSERT_EQ(whole.Mesh.VertexCount, int32_t(kVertices));
  // Vertex 4500 is stored as (4500, 4500 % 7, 1), that is (4500, 6, 1), and turns into (4500, -1,
  // 6). Both samples lie well into the tables, so an offset lost between blocks would show.
  EXPECT_EQ(whole.Mesh.Vertices[4500], (TVec3{4500, -1, 4500 % 7}));
  EXPECT_EQ(whole.Mesh.TexVertices[5999], (TVec3{0.5f, 1 - 0.5f, 0}));

  // The bad places are the first and last elements and the neighbours of multiples of 2048, where
  // an error in stepping from one block to the next would appear. Numbers in the messages count
  // from 1 over the whole table, not within a block. The last case spoils both tables and expects
  // the vertex to be named, although the bad texture vertex has the lower number.
  struct {
    uint32_t badVertex, badTexVertex;
    std::string message;
  } const cases[] = {
      {0, kVertices, "Vertex 1 has"},
      {2047, kVertices, "Vertex 2048 has"},
      {2048, kVertices, "Vertex 2049 has"},
      {kVertices - 1, kVertices, "Vertex 6000 has"},
      {kVertices, 4096, "Texture vertex 4097 has"},
      {kVertices, kVertices - 1, "Texture vertex 6000 has"},
      {5000, 10, "Vertex 5001 has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Parse(largeMesh(c.badVertex, c.badTexVertex));
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.message + " a coordinate that is not a finite number");
    }
  }
}

// A large indexed list after a primitive without texture coordinates: its
// texture corners, made a block at a time beside its corners, are moved from
// the start of its vertices to the start of its texture vertices.
TEST(GltfMeshFile, ALargeIndexedListsTextureCornersFollowItsCornersInEveryBlock) {
  // 9000 triangles have 27000 corners but only 6000 vertices, so vertices are used again and
  // again. With the three of the lone triangle there are 6003, well within 16-bit corner numbers.
  constexpr uint32_t kVertices = 6000, kTriangles = 9000;
  std::vector<uint8_t> bin;
  const auto put = [&bin](const auto& values) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    bin.insert(bin.end(), bytes, bytes + values.size() * sizeof(values[0]));
  };
  // Comes first and has no texture coordinates, so it shifts the vertices of the large list by 3
  // and its texture vertices by nothing. Without it both offsets would be 0 and a mix-up of the
  // two would go unseen.
  const std::vector<float> lone = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<float> positions, texcoords;
  std::vector<uint16_t> indices;
  for (uint32_t i = 0; i < kVertices; ++i) {
    positions.insert(positions.end(), {float(i), 0, 0});
    // Dividing by 65536 only changes a float's exponent, so multiplying by it later gives back
    // exactly i, the x of the position with the same number.
    texcoords.insert(texcoords.end(), {float(i) / 65536, 0});
  }
  // 7919 shares no factor with 6000, so each 6000 corners in a row visit every vertex once, in
  // scattered order: 0, 1919, 3838, 5757, 1676 and so on. The largest product, 26999 * 7919, is
  // about 214 million and fits in 32 bits.
  for (uint32_t k = 0; k < 3 * kTriangles; ++k) indices.push_back(uint16_t((k * 7919u) % kVertices));
  // The order of the four parts must match the offsets worked out below. The comma operator runs
  // the calls from left to right.
  put(lone), put(positions), put(texcoords), put(indices);
  const auto view = [](size_t offset, size_t length) {
    return R"({"buffer": 0, "byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
           std::to_string(length) + "}";
  };
  // Offsets of the positions, texture coordinates and indices: 36 bytes for the lone triangle,
  // then 72036 after 12 bytes for each position, then 120036 after 8 for each texture coordinate.
  // The differences between them serve as the view lengths.
  const size_t p = 36, t = p + 12 * kVertices, i = t + 8 * kVertices;
  const std::string json =
      R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": 0}},)"
      R"( {"attributes": {"POSITION": 1, "TEXCOORD_0": 2}, "indices": 3}]}],)"
      R"( "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},)"
      R"( {"bufferView": 1, "componentType": 5126, "count": 6000, "type": "VEC3"},)"
      R"( {"bufferView": 2, "componentType": 5126, "count": 6000, "type": "VEC2"},)"
      R"( {"bufferView": 3, "componentType": 5123, "count": 27000, "type": "SCALAR"}],)"
      R"( "bufferViews": [)" + view(0, p) + ", " + view(p, t - p) + ", " + view(t, i - t) + ", " +
      view(i, 6 * kTriangles) + R"(], "buffers": [{"byteLength": )" + std::to_string(bin.size()) + "}]}";
  const TMesh mesh = Parse(Glb(json, bin)).Mesh;

  ASSERT_EQ(mesh.FaceCount, int32_t(1 + kTriangles));
  ASSERT_EQ(mesh.TexVertexCount, int32_t(kVertices + 1));  // the shared one last
  EXPECT_EQ(mesh.TexFaces[0], (TFace{6000, 6000, 6000}));
  // Starts at 1 because face 0 is the lone triangle. The expected corners repeat the formula that
  // made the indices, plus 3: triangle 1 must be 3, 1922, 3841.
  for (uint32_t f = 1; f <= kTriangles; ++f) {
    const TFace face = mesh.Faces[f], tex = mesh.TexFaces[f];
    ASSERT_EQ(face, (TFace{uint16_t(3 + (3 * (f - 1) * 7919u) % kVertices),
                           uint16_t(3 + ((3 * (f - 1) + 1) * 7919u) % kVertices),
                           uint16_t(3 + ((3 * (f - 1) + 2) * 7919u) % kVertices)}))
        << "triangle " << f;
    // Ties the two tables together without predicting texture corner numbers: both vertices of a
    // corner must carry the same i. It would fail if texture corners kept the vertices' offset of
    // 3, or if one block of them were shifted.
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(mesh.Vertices[face[k]].x, mesh.TexVertices[tex[k]].x * 65536) << "triangle " << f << " corner " << k;
  }
}

TEST(GltfMeshFile, AnEmptyGlbBufferIsRefused) {
  // tinygltf copies it through vector::at(0), which throws
  try {
    Parse(Glb(R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 0}]})", {0, 0, 0, 0}));
    ADD_FAILURE() << "accepted";
  } catch (const TFormatError& e) {
    EXPECT_STREQ(e.what(), "The glTF file cannot be read");
  }
}

TEST(GltfMeshFile, ABinChunkLongerThanTheFileIsRefused) {
  // tinygltf measures the BIN chunk without its 8-byte header, so a chunk 8
  // bytes too long (and a buffer that takes them) would be read past the end
  std::vector<uint8_t> glb = Glb(FixtureJson(R"({"byteLength": 140})"), FixtureBuffer());
  // The BIN chunk is the last thing in the file: a length, a type, then the data. Counting back
  // 132 bytes of data and 8 of header finds the length. This needs data without padding, which
  // holds as 132 is a multiple of 4.
  const size_t binLength = glb.size() - FixtureBuffer().size() - 8;
  // Changes the lowest byte of the little-endian length from 132 to 140, which fits in a byte, so
  // there is no carry. The buffer's byteLength above is 140 too, so the JSON and the chunk agree
  // and only the end of the file contradicts them.
  glb[binLength] += 8;
  const std::vector<uint8_t> exact(glb.begin(), glb.end());  // no spare capacity to read into unseen
  try {
    Parse(exact);
    ADD_FAILURE() << "accepted";
  } catch (const TFormatError& e) {
    EXPECT_STREQ(e.what(), "The GLB file's BIN chunk is longer than the file");
  }
}

TEST(GltfMeshFile, DeepNestingIsRefusedBeforeItExhaustsTheStack) {
  const int depth = 200000;
  // extras may hold any JSON in a glTF file, so the nesting is the only thing wrong here. With
  // 200000 levels, a parser that calls itself for each bracket could use up the stack and end the
  // test program instead of throwing.
  const std::string extras = R"("extras": )" + std::string(depth, '[') + std::string(depth, ']') + ", ";
  const std::string deep = Replaced(kGltf, R"("asset")", extras + R"("asset")");
  // Both containers are tried, because the JSON has to be measured in a text file and inside a
  // GLB's chunk alike.
  for (const auto& bytes : {std::vector<uint8_t>(deep.begin(), deep.end()),
                            Glb(Replaced(FixtureJson(R"({"byteLength": 132})"), R"("asset")", extras + R"("asset")"),
                                FixtureBuffer())}) {
    try {
      Parse(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_STREQ(e.what(), "The glTF file nests deeper than 100 levels");
    }
  }
  // as deep as the limit allows
  const std::string extras100 = R"("extras": )" + std::string(100, '[') + std::string(100, ']') + ", ";
  // Same property, but shallow enough: the file must be accepted and give the complete mesh, which
  // shows that nesting alone is no reason to refuse it.
  ExpectFixtureMesh(Parse(Bytes(Replaced(kGltf, R"("asset")", extras100 + R"("asset")"))));
}

TEST(GltfMeshFile, BufferFilesComeFromTheFolderOnly) {
  const std::string external = FixtureJson(R"({"byteLength": 132, "uri": "mesh%20data.bin"})");
  TNamedFiles files;
  files.Files["mesh data.bin"] = FixtureBuffer();
  ExpectFixtureMesh(ParseGltfMesh(Bytes(external), files.Reader()));
  // The reader is asked once, with the decoded name: mesh%20data.bin is looked up as "mesh
  // data.bin".
  EXPECT_EQ(files.Asked, (std::vector<std::string>{"mesh data.bin"}));

  // The %2E%2E case shows that names are judged after decoding; otherwise the escaped dots would
  // pass as an ordinary folder name. The message gives the decoded name as well.
  struct {
    const char* uri;
    std::string message;
  } const refused[] = {
      {"../mesh.bin", "The glTF file names the buffer ../mesh.bin, which is not a file in its folder"},
      {"%2E%2E/mesh.bin", "The glTF file names the buffer ../mesh.bin, which is not a file in its folder"},
      {"/mesh.bin", "The glTF file names the buffer /mesh.bin, which is not a file in its folder"},
      {"file:///mesh.bin", "The glTF file names the buffer file:///mesh.bin, which is not a file in its folder"},
      {"https://host/mesh.bin", "The glTF file names the buffer https://host/mesh.bin, which is not a file in its folder"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.uri);
    files.Asked.clear();
    try {
      ParseGltfMesh(Bytes(Replaced(external, "mesh%20data.bin", c.uri)), files.Reader());
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Refusing is not enough: the reader must not have been called at all, so no outside path is
    // ever opened. Asked is cleared for each case, since the good file above already left a name
    // in it.
    EXPECT_TRUE(files.Asked.empty());
  }

  try {
    // A name that is allowed but missing stays a TIoError, with the buffer's name put before the
    // reader's own message, so the user learns which file to look for.
    ParseGltfMesh(Bytes(Replaced(external, "mesh%20data.bin", "lost.bin")), files.Reader());
    ADD_FAILURE() << "accepted";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "Buffer lost.bin: File not found");
  }
}

TEST(GltfMeshFile, TheTextureIsOfferedOnlyWhenItIsAFileInTheFolder) {
  // Unlike a buffer, a texture outside the folder does not refuse the file: the mesh is still read
  // and the name is left empty. A data URI has no file name to offer either.
  const char* uris[] = {"../skin.png", "/skin.png", "data:image/png;base64,iVBORw0KGgo=", "https://host/skin.png"};
  for (const char* uri : uris) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(Parse(Bytes(Replaced(kGltf, "skin%20tone.png", uri))).TextureName, "");
  }
  // an image in a buffer view has no file
  const std::string inBuffer = Replaced(kGltf, R"({"uri": "skin%20tone.png"})", R"({"bufferView": 3, "mimeType": "image/png"})");
  EXPECT_EQ(Parse(Bytes(inBuffer)).TextureName, "");
  // no primitive's material has a texture; then only a later primitive's has
  EXPECT_EQ(Parse(Bytes(Replaced(kGltf, R"("material": 1)", R"("material": 0)"))).TextureName, "");
  // The fixture has two materials, so material 3 does not exist. The first primitive then counts
  // as one without a texture, and the search goes on to the later primitive, which now uses the
  // textured material.
  EXPECT_EQ(Parse(Bytes(Replaced(Replaced(kGltf, R"("material": 1)", R"("material": 3)"), R"("material": 0)",
                                 R"("material": 1)")))
                .TextureName,
            "skin tone.png");
}

TEST(GltfMeshFile, FromTheDiskBuffersAndTextureAreBesideTheFile) {
  TTempDir dir;
  // create_directory makes one level at a time, so model has to exist before model/data does. The
  // buffer lies in a subfolder of the file's own folder, which is allowed.
  std::filesystem::create_directory(dir.Root() / "model");
  const std::string json = FixtureJson(R"({"byteLength": 132, "uri": "data/mesh.bin"})");
  TTempDir::Write(dir.Path("model/man.gltf"), std::vector<uint8_t>(json.begin(), json.end()));
  std::filesystem::create_directory(dir.Root() / "model" / "data");
  TTempDir::Write(dir.Path("model/data/mesh.bin"), FixtureBuffer());
  TTempDir::Write(dir.Path("model/man.glb"), kGlb);

  TImportedMesh imported = ReadGltfMeshFile(dir.Path("model/man.gltf"));
  EXPECT_EQ(imported.Mesh.Faces.size(), 4u);
  // The name is now a path beside the .gltf. No such image was written here, so the path is
  // offered without a check that the file exists.
  EXPECT_EQ(imported.TextureName, dir.Path("model/skin tone.png"));
  imported = ReadGltfMeshFile(dir.Path("model/man.glb"));
  EXPECT_EQ(imported.Mesh.Vertices.size(), 11u);
  try {
    ReadGltfMeshFile(dir.Path("model/missing.glb"));
    ADD_FAILURE() << "opened";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}


// ---- the scene, primitives and attributes of real files

void ExpectNear(const std::vector<TVec3>& actual, const std::vector<TVec3>& expected) {
  // Ends this helper at once when the sizes differ, since the loop indexes both lists; the calling
  // test goes on to its next check.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6);
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6);
    EXPECT_NEAR(actual[i].z, expected[i].z, 1e-6);
  }
}

// Two triangles' positions, glTF's y up: A at z = 0 for mesh 0, B at z = 2
// for mesh 1; `scene` adds the nodes and scenes.
std::string SceneFile(const std::string& scene) {
  // Six positions of 12 bytes: the first 36 bytes are triangle A, the next 36 triangle B. The
  // scene text is appended straight after the meshes array, so it has to begin with a comma, and
  // an empty text leaves a file without nodes or scenes.
  std::vector<uint8_t> buffer;
  Append<float>(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 2, 0, 1, 2});
  return R"({"asset": {"version": "2.0"}, "buffers": [)" + EmbeddedBuffer(buffer) + R"(],
    "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                  {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}, {"primitives": [{"attributes": {"POSITION": 1}}]}])" +
         scene + "}";
}

// triangle A and B in the editor's axes
const std::vector<TVec3> kA{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
const std::vector<TVec3> kB{{0, -2, 0}, {1, -2, 0}, {0, -2, 1}};

TEST(GltfMeshFile, TheSceneDrawsAndPlacesTheMeshes) {
  // A turn by an angle has the quaternion (axis * sin(angle / 2), cos(angle / 2)), so a quarter
  // turn needs sin and cos of 45 degrees. std::to_string writes six decimals, 0.707107, which is
  // off by about 2e-7 and within ExpectNear's tolerance.
  const double half = std::sqrt(0.5);
  // Vertices are given in the editor's axes, after the nodes' transforms. For the child under a
  // scaled parent, B's first corner (0, 0, 2) moves by the child to (1, 0, 2), is doubled to (2,
  // 0, 4), moves by the parent to (2, 1, 4) and turns into (2, -4, 1). A mirror reverses a
  // triangle's winding, so its corners are expected as 0, 2, 1; under two mirrors the reversals
  // cancel out.
  struct {
    std::string what;
    std::string scene;
    std::vector<TVec3> vertices;
    std::vector<TFace> faces;
  } const cases[] = {
      {"no nodes: every mesh as stored", "", {kA[0], kA[1], kA[2], kB[0], kB[1], kB[2]}, {{0, 1, 2}, {3, 4, 5}}},
      {"a node's translation, and the mesh no node draws left out",
       R"(, "nodes": [{"mesh": 0, "translation": [1, 2, 3]}], "scenes": [{"nodes": [0]}])",
       {{1, -3, 2}, {2, -3, 2}, {1, -3, 3}}, {{0, 1, 2}}},
      {"two nodes draw one mesh apart",
       R"(, "nodes": [{"mesh": 0}, {"mesh": 0, "translation": [0, 0, 1]}], "scenes": [{"nodes": [0, 1]}])",
       {kA[0], kA[1], kA[2], {0, -1, 0}, {1, -1, 0}, {0, -1, 1}}, {{0, 1, 2}, {3, 4, 5}}},
      {"a child under a moved and scaled parent",
       R"(, "nodes": [{"translation": [0, 1, 0], "scale": [2, 2, 2], "children": [1]},
                      {"mesh": 1, "translation": [1, 0, 0]}], "scenes": [{"nodes": [0]}])",
       {{2, -4, 1}, {4, -4, 1}, {2, -4, 3}}, {{0, 1, 2}}},
      {"a matrix, column by column",
       R"(, "nodes": [{"mesh": 0, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1]}], "scenes": [{"nodes": [0]}])",
       {{3, 0, 0}, {4, 0, 0}, {3, 0, 1}}, {{0, 1, 2}}},
      {"a quarter turn about glTF's y, the editor's z",
       R"(, "nodes": [{"mesh": 0, "rotation": [0, )" + std::to_string(half) + ", 0, " + std::to_string(half) +
           R"(]}], "scenes": [{"nodes": [0]}])",
       {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}},
      {"a mirror turns the triangle round",
       R"(, "nodes": [{"mesh": 0, "scale": [-1, 1, 1]}], "scenes": [{"nodes": [0]}])",
       {{0, 0, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}}},
      {"two mirrors keep it",
       R"(, "nodes": [{"scale": [1, -1, 1], "children": [1]}, {"mesh": 0, "scale": [-1, 1, 1]}], "scenes": [{"nodes": [0]}])",
       {{0, 0, 0}, {-1, 0, 0}, {0, 0, -1}}, {{0, 1, 2}}},
      {"the default scene", R"(, "nodes": [{"mesh": 0}, {"mesh": 1}], "scene": 1, "scenes": [{"nodes": [0]}, {"nodes": [1]}])",
       kB, {{0, 1, 2}}},
      {"the first scene when none is the default",
       R"(, "nodes": [{"mesh": 0}, {"mesh": 1}], "scenes": [{"nodes": [1]}, {"nodes": [0]}])", kB, {{0, 1, 2}}},
      {"no scenes: from the nodes that are nobody's child",
       R"(, "nodes": [{"mesh": 1, "children": [1]}, {"mesh": 0, "translation": [0, 0, 1]}])",
       {kB[0], kB[1], kB[2], {0, -1, 0}, {1, -1, 0}, {0, -1, 1}}, {{0, 1, 2}, {3, 4, 5}}},
      {"a skinned mesh keeps its bind pose",
       R"(, "nodes": [{"mesh": 0, "skin": 0, "scale": [-1, 1, 1], "translation": [5, 5, 5]}, {}],
            "skins": [{"joints": [1]}], "scenes": [{"nodes": [0, 1]}])",
       kA, {{0, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TMesh mesh = Parse(Bytes(SceneFile(c.scene))).Mesh;
    ExpectNear(mesh.Vertices, c.vertices);
    EXPECT_EQ(mesh.Faces, c.faces);
  }
}

TEST(GltfMeshFile, StripsAndFansBecomeTrianglesInOrder) {
  std::vector<uint8_t> buffer;
  Append<float>(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0});
  // Nine strip indices, 0 1 2 3 3 4 4 2 1, and then four for the fan, 4 0 1 2. Of the strip's
  // seven triangles, the four with a repeated corner have no area and are dropped, which leaves 0
  // 1 2, 1 3 2 and 4 2 1. The fan turns about its first index, 4, which is written as the last
  // corner of each triangle.
  Append<uint8_t>(buffer, {0, 1, 2, 3, 3, 4, 4, 2, 1, 4, 0, 1, 2});
  // Reads the buffer through a reference each time it is called. The cases below are complete
  // strings by the time byte 61, the strip's second index, is changed, so that change reaches only
  // the file made after it.
  const auto file = [&buffer](int mode, const std::string& indices) {
    return R"({"asset": {"version": "2.0"}, "buffers": [)" + EmbeddedBuffer(buffer) + R"(],
      "bufferViews": [{"buffer": 0, "byteLength": 60}, {"buffer": 0, "byteOffset": 60, "byteLength": 9},
                      {"buffer": 0, "byteOffset": 69, "byteLength": 4}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 5, "type": "VEC3"},
                    {"bufferView": 1, "componentType": 5121, "count": 9, "type": "SCALAR"},
                    {"bufferView": 2, "componentType": 5121, "count": 4, "type": "SCALAR"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "mode": )" +
           std::to_string(mode) + indices + "}]}]}";
  };
  struct {
    const char* what;
    std::string json;
    std::vector<TFace> faces;
  } const cases[] = {
      // every other triangle of a strip is wound the other way round
      {"a strip", file(5, ""), {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
      // two strips joined by repeated corners: the joining triangles go
      {"two strips joined", file(5, R"(, "indices": 1)"), {{0, 1, 2}, {1, 3, 2}, {4, 2, 1}}},
      {"a fan", file(6, ""), {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}}},
      {"an indexed fan", file(6, R"(, "indices": 2)"), {{0, 1, 4}, {1, 2, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TMesh mesh = Parse(Bytes(c.json)).Mesh;
    EXPECT_EQ(mesh.Faces, c.faces);
    // The vertices are kept whole even when the triangles do not use them all: the indexed fan
    // never refers to vertex 3.
    EXPECT_EQ(mesh.VertexCount, 5);
  }
  // a strip's corner outside its vertices
  buffer[61] = 5;
  try {
    Parse(Bytes(file(5, R"(, "indices": 1)")));
    ADD_FAILURE() << "accepted";
  } catch (const TFormatError& e) {
    EXPECT_STREQ(e.what(), "meshes[0].primitives[0] refers to vertex 5, but it has 5 vertices");
  }
}

// The components of `values`, `components` to an element, each element at the
// start of `stride` bytes.
std::vector<uint8_t> Encoded(int componentType, const std::vector<double>& values, size_t components, size_t stride) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < values.size(); ++i) {
    // The value is cast to the stored type, so it has to lie within that type's range.
    const auto v = values[i];
    switch (componentType) {
      case 5120: Append<int8_t>(bytes, {static_cast<int8_t>(v)}); break;
      case 5121: Append<uint8_t>(bytes, {static_cast<uint8_t>(v)}); break;
      case 5122: Append<int16_t>(bytes, {static_cast<int16_t>(v)}); break;
      case 5123: Append<uint16_t>(bytes, {static_cast<uint16_t>(v)}); break;
      default: Append<float>(bytes, {static_cast<float>(v)});
    }
    // After an element's last component, zeros fill the bytes up to the next multiple of the
    // stride. Three signed bytes with a stride of 8 become 3 bytes and 5 zeros. The stride must be
    // no smaller than the element, or the resize would cut it off.
    if (i % components == components - 1) bytes.resize((i / components + 1) * stride);
  }
  return bytes;
}

TEST(GltfMeshFile, QuantizedAndNormalisedAttributes) {
  struct {
    const char* what;
    int componentType;
    bool normalized;
    std::vector<double> stored;    // three positions, then three texture coordinates
    // Signed values are divided by 127 or 32767 and held at -1 from below, so -127 and -128 both
    // read as -1 while -64 gives -64/127. Unsigned ones are divided by 255 or 65535, so 51 gives
    // 0.2. Without normalisation the integers are used as they are.
    std::vector<float> gltf;       // as glTF reads them
  } const cases[] = {
      {"signed bytes, normalised", 5120, true, {127, -128, -64, 0, 1, 0, 0, 0, 127, 127, 0, -127, 64, 0, 0},
       {1, -1, -64 / 127.0f, 0, 1 / 127.0f, 0, 0, 0, 1, 1, 0, -1, 64 / 127.0f, 0, 0}},
      {"unsigned bytes, normalised", 5121, true, {255, 0, 51, 0, 255, 0, 0, 0, 255, 255, 0, 51, 102, 0, 255},
       {1, 0, 0.2f, 0, 1, 0, 0, 0, 1, 1, 0, 0.2f, 0.4f, 0, 1}},
      {"signed shorts, normalised", 5122, true, {32767, -32768, 0, 0, 32767, 0, 0, 0, -16384, 32767, 0, 0, 0, 0, 32767},
       {1, -1, 0, 0, 1, 0, 0, 0, -16384 / 32767.0f, 1, 0, 0, 0, 0, 1}},
      {"unsigned shorts, normalised", 5123, true, {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 0, 0, 0, 0, 65535},
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1}},
      {"signed bytes as integers", 5120, false, {-3, 0, 0, 0, 4, 0, 0, 0, 5, 1, 0, 0, 0, 0, 1},
       {-3, 0, 0, 0, 4, 0, 0, 0, 5, 1, 0, 0, 0, 0, 1}},
      {"unsigned shorts as integers", 5123, false, {1000, 0, 0, 0, 2000, 0, 0, 0, 3000, 1, 0, 2, 0, 0, 3},
       {1000, 0, 0, 0, 2000, 0, 0, 0, 3000, 1, 0, 2, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first nine numbers are three positions padded to 8 bytes each, 24 in all; the other six
    // are three texture coordinates padded to 4 bytes each, 12 in all. These sizes are written out
    // in the buffer views below.
    std::vector<uint8_t> buffer = Encoded(c.componentType, {c.stored.begin(), c.stored.begin() + 9}, 3, 8);
    const std::vector<uint8_t> texture = Encoded(c.componentType, {c.stored.begin() + 9, c.stored.end()}, 2, 4);
    buffer.insert(buffer.end(), texture.begin(), texture.end());
    const std::string type = std::to_string(c.componentType);
    const std::string normalized = c.normalized ? "true" : "false";
    // Core glTF stores positions as floats only; KHR_mesh_quantization is what permits bytes and
    // shorts, so the file declares it as required.
    const std::string json = R"({"asset": {"version": "2.0"}, "extensionsRequired": ["KHR_mesh_quantization"],
      "buffers": [)" + EmbeddedBuffer(buffer) + R"(],
      "bufferViews": [{"buffer": 0, "byteLength": 24, "byteStride": 8}, {"buffer": 0, "byteOffset": 24, "byteLength": 12, "byteStride": 4}],
      "accessors": [{"bufferView": 0, "componentType": )" + type + R"(, "normalized": )" + normalized +
                             R"(, "count": 3, "type": "VEC3"},
                    {"bufferView": 1, "componentType": )" + type + R"(, "normalized": )" + normalized +
                             R"(, "count": 3, "type": "VEC2"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}}]}]})";
    const TMesh mesh = Parse(Bytes(json)).Mesh;
    const std::vector<float>& g = c.gltf;
    ExpectNear(mesh.Vertices, {{g[0], 0 - g[2], g[1]}, {g[3], 0 - g[5], g[4]}, {g[6], 0 - g[8], g[7]}});
    ExpectNear(mesh.TexVertices, {{g[9], 1 - g[10], 0}, {g[11], 1 - g[12], 0}, {g[13], 1 - g[14], 0}});
  }
}

TEST(GltfMeshFile, TheBaseColourTexturesTransformAndSetPlaceTheTextureCoordinates) {
  std::vector<uint8_t> buffer;
  Append<float>(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  // The first set differs at every corner, the second is (0.5, 0.5) throughout, so the result
  // shows at once which set was read.
  Append<float>(buffer, {0, 0, 1, 0, 0, 1});
  Append<float>(buffer, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  const auto file = [&buffer](const std::string& textureInfo) {
    return R"({"asset": {"version": "2.0"}, "buffers": [)" + EmbeddedBuffer(buffer) + R"(],
      "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 24},
                      {"buffer": 0, "byteOffset": 60, "byteLength": 24}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"},
                    {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC2"}],
      "images": [{"uri": "skin.png"}], "textures": [{"source": 0}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": )" + textureInfo + R"(}}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1, "TEXCOORD_1": 2}, "material": 0}]}]})";
  };
  const double quarter = std::numbers::pi / 2;
  // The transform scales, turns and then moves (u, v), and v is flipped only after that. With
  // scale (2, 4) and offset (0.5, 0.25), the corner (0, 1) becomes (0.5, 4.25), which the editor
  // holds as (0.5, -3.25). For the quarter turn, (1, 0) becomes (0, -1) and then (0, 2).
  struct {
    const char* what;
    std::string textureInfo;
    std::vector<TVec3> tex;  // the editor's (u, 1 - v)
  } const cases[] = {
      {"no transform", R"({"index": 0})", {{0, 1, 0}, {1, 1, 0}, {0, 0, 0}}},
      // gltfpack's dequantization
      {"scale and offset", R"({"index": 0, "extensions": {"KHR_texture_transform": {"offset": [0.5, 0.25], "scale": [2, 4]}}})",
       {{0.5f, 0.75f, 0}, {2.5f, 0.75f, 0}, {0.5f, -3.25f, 0}}},
      // (u, v) turned to (v, -u)
      {"a quarter turn", R"({"index": 0, "extensions": {"KHR_texture_transform": {"rotation": )" + std::to_string(quarter) + "}}}",
       {{0, 1, 0}, {0, 2, 0}, {1, 1, 0}}},
      {"the second set", R"({"index": 0, "texCoord": 1})", {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}},
      {"the transform's set wins", R"({"index": 0, "extensions": {"KHR_texture_transform": {"texCoord": 1, "offset": [1, 0]}}})",
       {{1.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {1.5f, 0.5f, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNear(Parse(Bytes(file(c.textureInfo))).Mesh.TexVertices, c.tex);
  }
}

TEST(GltfMeshFile, ARequiredExtensionIsNamedBeforeWhatItEncodes) {
  // Draco: the accessors have no buffer views, the primitive names its data in
  // the extension; meshopt: the buffer views read a buffer that holds nothing
  const std::string draco = R"({"asset": {"version": "2.0"},
    "extensionsUsed": ["KHR_draco_mesh_compression"], "extensionsRequired": ["KHR_draco_mesh_compression"],
    "buffers": [{"byteLength": 4}], "bufferViews": [{"buffer": 0, "byteLength": 4}],
    "accessors": [{"componentType": 5126, "count": 3, "type": "VEC3"}, {"componentType": 5123, "count": 3, "type": "SCALAR"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1,
      "extensions": {"KHR_draco_mesh_compression": {"bufferView": 0, "attributes": {"POSITION": 0}}}}]}]})";
  const std::string meshopt = R"({"asset": {"version": "2.0"},
    "extensionsUsed": ["EXT_meshopt_compression"], "extensionsRequired": ["EXT_meshopt_compression"],
    "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAA"},
                {"byteLength": 36, "extensions": {"EXT_meshopt_compression": {"fallback": true}}}],
    "bufferViews": [{"buffer": 1, "byteLength": 36,
      "extensions": {"EXT_meshopt_compression": {"buffer": 0, "byteLength": 3, "byteStride": 12, "mode": "ATTRIBUTES", "count": 3}}}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}]})";
  // The extension has to be named first, because without its decoder the rest looks damaged and a
  // message about buffers or accessors would mislead. For the meshopt GLB, the first buffer's uri
  // is swapped for a harmless name property, which makes that buffer the BIN chunk.
  struct {
    const char* what;
    std::vector<uint8_t> file;
    std::string extension;
  } const cases[] = {
      {"Draco in a .gltf", {draco.begin(), draco.end()}, "KHR_draco_mesh_compression"},
      {"Draco in a .glb", Glb(draco, {0, 0, 0, 0}),
       "KHR_draco_mesh_compression"},
      {"meshopt in a .gltf", {meshopt.begin(), meshopt.end()}, "EXT_meshopt_compression"},
      {"meshopt in a .glb", Glb(Replaced(meshopt, R"("uri": "data:application/octet-stream;base64,AAAA")", R"("name": "bin")"),
                                {0, 0, 0, 0}),
       "EXT_meshopt_compression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Parse(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(e.what(), "The glTF file requires the extension " + c.extension + ", which is not read");
    }
  }
  // the extensions the reader reads may be required
  const std::string read = Replaced(kGltf, R"("asset")",
      R"("extensionsRequired": ["KHR_mesh_quantization", "KHR_texture_transform", "KHR_materials_unlit"], "asset")");
  // The fixture uses none of the three, so listing them as required must leave the mesh unchanged.
  ExpectFixtureMesh(Parse(Bytes(read)));
}

TEST(GltfMeshFile, AFileWithoutTrianglesIsRefusedAtOnce) {
  std::vector<uint8_t> buffer;
  Append<float>(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  // Despite its name, the parameter is the whole list of primitives. Accessor 1 reads the same
  // positions but only two of them, too few for a triangle.
  const auto withMode = [&buffer](const std::string& mode) {
    return R"({"asset": {"version": "2.0"}, "buffers": [)" + EmbeddedBuffer(buffer) + R"(],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                    {"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC3"}],
      "meshes": [{"primitives": [)" + mode + "]}]}";
  };
  const std::string noMesh = R"({"asset": {"version": "2.0"}})";
  struct {
    const char* what;
    std::vector<uint8_t> file;
  } const cases[] = {
      {"an empty file", {}},
      {"blanks only", {' ', '\n', '\t', '\r'}},
      {"no mesh", {noMesh.begin(), noMesh.end()}},
      {"a GLB without a mesh", Glb(noMesh, {0, 0, 0, 0})},
      {"points", {}},
      {"lines", {}},
      {"a strip of two corners", {}},
      {"meshes that no scene draws", {}},
  };
  // The entries from "points" on have empty files in the table and are filled in here by position,
  // so a case added before them shifts the numbers 4 to 7. The last one does have a triangle, but
  // its only scene holds an empty node, so nothing is drawn.
  std::vector<std::vector<uint8_t>> files;
  for (const auto& c : cases) files.push_back(c.file);
  const auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  files[4] = text(withMode(R"({"attributes": {"POSITION": 0}, "mode": 0})"));
  files[5] = text(withMode(R"({"attributes": {"POSITION": 0}, "mode": 1}, {"attributes": {"POSITION": 0}, "mode": 3})"));
  files[6] = text(withMode(R"({"attributes": {"POSITION": 1}, "mode": 5})"));
  files[7] = text(Replaced(withMode(R"({"attributes": {"POSITION": 0}})"), R"("asset")",
                           R"("nodes": [{}], "scenes": [{"nodes": [0]}], "asset")"));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    try {
      Parse(files[i]);
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      // One message for every way of having no triangles, from an empty file to a valid one that
      // holds only lines.
      EXPECT_STREQ(e.what(), "The file holds no triangles");
    }
  }
}

TEST(GltfMeshFile, AGlbsHeaderAndJsonChunkLengthSayWhatIsWrong) {
  const std::vector<uint8_t> glb = kGlb;
  // A GLB starts with 12 bytes, with the version at 4 and the total length at 8; the JSON chunk
  // follows with its length at 12, its type at 16 and its text from 20. Two bytes of the length
  // are enough here, as the fixture's JSON is far shorter than 65536 bytes.
  const uint32_t jsonLength = glb[12] | glb[13] << 8;
  // Overwrites one 32-bit header field in a copy of the good file, so each case has a single wrong
  // field. The value is copied as it lies in memory, which is the GLB's byte order on a
  // little-endian machine.
  const auto with = [&glb](size_t at, uint32_t value) {
    std::vector<uint8_t> changed = glb;
    std::memcpy(changed.data() + at, &value, 4);
    return changed;
  };
  const std::string n = std::to_string(jsonLength);
  // A GLB pads its JSON with at most three blanks, so a chunk 4 bytes shorter cuts into the text
  // itself. One 8 bytes longer takes in the BIN chunk's header. The last case keeps 19 bytes, one
  // fewer than the file header and the first chunk's header need.
  struct {
    const char* what;
    std::vector<uint8_t> file;
    std::string message;
  } const cases[] = {
      {"a JSON chunk 4 bytes short", with(12, jsonLength - 4),
       "The GLB file's JSON chunk ends before its JSON does: the chunk length (" + std::to_string(jsonLength - 4) +
           " bytes) is too short"},
      {"a JSON chunk 8 bytes long, over the BIN chunk's header", with(12, jsonLength + 8),
       "The GLB file's JSON chunk holds more than its JSON: the chunk length (" + std::to_string(jsonLength + 8) +
           " bytes) is too long"},
      {"a JSON chunk past the end", with(12, 0x7FFFFFF0),
       "The GLB file's JSON chunk reaches past the end of the file: the chunk length (2147483632 bytes) is too long"},
      {"an empty JSON chunk", with(12, 0), "The GLB file's JSON chunk is empty"},
      {"a first chunk of another type", with(16, 0x004E4942), "The GLB file's first chunk is not JSON"},
      {"a header longer than the file", with(8, uint32_t(glb.size() + 4)),
       "The GLB file's header gives a length of " + std::to_string(glb.size() + 4) + " bytes, but the file has " +
           std::to_string(glb.size()) + " bytes"},
      {"version 1", with(4, 1), "The GLB file is of version 1; only version 2 is read"},
      {"a header cut short", {glb.begin(), glb.begin() + 19}, "The GLB file ends inside its header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Parse(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(GltfMeshFile, AnImageTheFileHoldsIsTheEmbeddedTexture) {
  const std::vector<uint8_t> png = OnePixelPng();
  const std::vector<uint8_t> jpeg = JpegStart();
  std::vector<uint8_t> bin = FixtureBuffer();
  // The image goes after the geometry, at offset 132, and the buffer is then filled up with zeros
  // to a multiple of 4 for the BIN chunk. The image's view gives its true length of 69, so the
  // filling is not part of it.
  const size_t imageAt = bin.size();
  bin.insert(bin.end(), png.begin(), png.end());
  while (bin.size() % 4 != 0) bin.push_back(0);
  const std::string views = R"({"buffer": 0, "byteOffset": 96, "byteLength": 36})";
  // Puts the given image in place of the image file and adds one view after the fixture's five, so
  // the new view is number 5 and the accessors keep theirs. The buffer's length is the padded size
  // of bin.
  const auto glb = [&](const std::string& image, const std::string& view) {
    const std::string json = FixtureJson(R"({"byteLength": )" + std::to_string(bin.size()) + "}");
    return Glb(Replaced(Replaced(json, R"({"uri": "skin%20tone.png"})", image), views, views + ", " + view), bin);
  };
  const std::string inView = R"({"bufferView": 5, "mimeType": "image/png"})";
  const std::string pngView = R"({"buffer": 0, "byteOffset": )" + std::to_string(imageAt) + R"(, "byteLength": 69})";
  // An image that cannot be used is dropped without refusing the file, while a view past its
  // buffer that holds geometry is an error. The view of 48 bytes holds positions, so its declared
  // type image/png is not enough to make it a texture.
  struct {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint8_t> image;
    std::string ending;
  } const cases[] = {
      {"a PNG in a GLB's buffer view", glb(inView, pngView), png, "png"},
      {"a JPEG in a data URI", Glb(Replaced(FixtureJson(R"({"byteLength": 132})"), "skin%20tone.png",
                                            "data:image/jpeg;base64," + Base64(jpeg)),
                                   FixtureBuffer()),
       jpeg, "jpg"},
      {"a buffer view that is no image", glb(inView, R"({"buffer": 0, "byteOffset": 0, "byteLength": 48})"), {}, ""},
      {"a buffer view past its buffer", glb(inView, R"({"buffer": 0, "byteOffset": 200, "byteLength": 69})"), {}, ""},
      {"an image file", kGlb, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TImportedMesh imported = Parse(c.file);
    EXPECT_EQ(imported.EmbeddedTexture, c.image);
    EXPECT_EQ(imported.EmbeddedTextureEnding, c.ending);
    // The mesh has to arrive complete in every case, whatever became of the image.
    EXPECT_EQ(imported.Mesh.FaceCount, 4);
  }
  EXPECT_EQ(Parse(kGlb).TextureName, "skin tone.png");
}

// gltfpack, where it is installed: its quantized output of a placed, textured
// mesh reads back to the same triangles, and its compressed output names the
// extension it requires.
TEST(GltfMeshFile, AnOptimisersOutputReadsBackToTheSameTriangles) {
  if (std::system("command -v gltfpack >/dev/null 2>&1") != 0) GTEST_SKIP() << "gltfpack is not installed";
  TTempDir dir;
  // the fixture without its line primitive, whose accessor is missing, and with
  // both materials textured: an optimiser drops the texture coordinates that
  // no texture reads
  std::string source = Replaced(kGltf, R"({"attributes": {"POSITION": 99}, "mode": 1},)", "");
  source = Replaced(source, R"({"name": "untextured"})", R"({"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}})");
  source = Replaced(source, "skin%20tone.png", "data:image/png;base64," + Base64(OnePixelPng()));
  // The quaternion has length 1, as 0.36 + 0.64 = 1. The negative scale mirrors the mesh, so the
  // comparison also covers the reversed winding, both as this reader makes it and after the
  // optimiser has rewritten the file.
  source = Replaced(source, R"({"mesh": 1})", R"({"mesh": 1, "scale": [2, -1, 1], "rotation": [0, 0.6, 0, 0.8]})");
  TTempDir::Write(dir.Path("in.gltf"), {source.begin(), source.end()});
  const TImportedMesh original = ReadGltfMeshFile(dir.Path("in.gltf"));
  // Runs the tool through the shell with its output sent to a log file, which is read back only
  // when the command fails so that the failure shows the tool's own words.
  const auto pack = [&dir](const std::string& options, const std::string& out) {
    const std::string command = "gltfpack " + options + " -i '" + dir.Path("in.gltf") + "' -o '" + dir.Path(out) +
                                "' >'" + dir.Path("log") + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
      const std::vector<uint8_t> log = TTempDir::Read(dir.Path("log"));
      ADD_FAILURE() << command << ": " << std::string(log.begin(), log.end());
    }
  };
  pack("", "packed.glb");
  pack("-cc", "compressed.glb");
  const TImportedMesh packed = ReadGltfMeshFile(dir.Path("packed.glb"));
  EXPECT_EQ(packed.EmbeddedTextureEnding, "png");

  // each original triangle has one in the output whose corners, in the same
  // turn, lie within the quantization's steps
  const auto corner = [](const TMesh& m, size_t face, size_t k) {
    const TVec3& p = m.Vertices[m.Faces[face][k]];
    const TVec3& t = m.TexVertices[m.TexFaces[face][k]];
    return std::array<float, 5>{p.x, p.y, p.z, t.x, t.y};
  };
  const auto near = [](const std::array<float, 5>& a, const std::array<float, 5>& b) {
    for (size_t i = 0; i < 5; ++i)
      if (std::abs(a[i] - b[i]) > (i < 3 ? 2e-3f : 1e-3f)) return false;
    return true;
  };
  ASSERT_EQ(packed.Mesh.FaceCount, original.Mesh.FaceCount);
  // Marks output triangles already paired off, so two equal originals cannot both be matched to
  // one. Together with the equal face counts, this makes the pairing one to one.
  std::vector<bool> used(static_cast<size_t>(packed.Mesh.FaceCount));
  for (size_t f = 0; f < static_cast<size_t>(original.Mesh.FaceCount); ++f) {
    bool found = false;
    // Tries each unused output triangle in its three turns; turn 1 compares the original's corners
    // 0, 1, 2 with the output's 1, 2, 0. A triangle wound the other way matches in no turn, so a
    // lost or doubled mirror is found.
    for (size_t g = 0; g < used.size() && !found; ++g)
      for (size_t turn = 0; turn < 3 && !found && !used[g]; ++turn)
        if (near(corner(original.Mesh, f, 0), corner(packed.Mesh, g, turn)) &&
            near(corner(original.Mesh, f, 1), corner(packed.Mesh, g, (turn + 1) % 3)) &&
            near(corner(original.Mesh, f, 2), corner(packed.Mesh, g, (turn + 2) % 3)))
          found = used[g] = true;
    EXPECT_TRUE(found) << "triangle " << f;
  }

  try {
    ReadGltfMeshFile(dir.Path("compressed.glb"));
    ADD_FAILURE() << "accepted";
  } catch (const TFormatError& e) {
    EXPECT_STREQ(e.what(), "The glTF file requires the extension EXT_meshopt_compression, which is not read");
  }
}


// The fuzz checks give every buffer the file names from the file's own bytes,
// and the name's length chooses which: here a .gltf whose buffer is read as
// floats from the text of the answer, whose byteLength must match it.
TEST(GltfMeshFile, TheFuzzChecksLetTheBufferNameChooseItsAnswer) {
  const auto file = [](const std::string& name, bool wholeLength) {
    // The six # signs hold the place of the length, which is itself part of the text being
    // measured. Filling exactly six characters, with blanks after the digits, keeps the size
    // measured before the replacement right.
    std::string json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": ######, "uri": ")" + name +
                       R"("}], "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}]})";
    // The second half takes the odd byte: a text of 301 bytes has 151 there. The first 36 bytes of
    // the answer are read as floats, and plain ASCII never gives a NaN or an infinity, since the
    // top byte would have to be 7F or FF.
    std::string length = std::to_string(wholeLength ? json.size() : json.size() - json.size() / 2);
    length.resize(6, ' ');
    return Replaced(json, "######", length);
  };
  // Names of 4, 5, 6 and 7 letters select the whole input, a missing file, an empty file and the
  // second half. The last case pairs the half with the whole length, so the declared size does not
  // fit the answer.
  struct {
    const char* what;
    std::string file;
    bool accepted;
  } const cases[] = {
      {"the whole input", file("self", true), true},
      {"a missing file", file("self1", true), false},
      {"an empty file", file("self12", true), false},
      {"the input's second half", file("self123", false), true},
      {"not the whole input", file("self123", true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const importchecks::TCheckResult result = importchecks::CheckGltfBytes(Bytes(c.file));
    EXPECT_EQ(result.Accepted, c.accepted);
    // A refused file is an ordinary outcome and not a fault, so this has to be empty for accepted
    // and refused input alike.
    EXPECT_EQ(result.Fault, "");
  }
}


// The program's own export, exact and flat, reads back to the model's triangles
// corner by corner, with its texture as the embedded image.
TEST(GltfMeshFile, TheProgramsOwnExportReadsBack) {
  const std::vector<uint8_t> png = OnePixelPng();
  for (const gltf_fixtures::TFixture& fixture : gltf_fixtures::Fixtures()) {
    for (const bool flat : {false, true}) {
      SCOPED_TRACE(std::string(fixture.Name) + (flat ? ", flat" : ""));
      // The model is a reference into this object and the export input keeps a pointer to it, so
      // it has to stay alive until the comparison is done.
      const TAnimData anim = gltf_fixtures::MakeAnim(fixture);
      const TRig& model = *anim.SkinnedModel;
      const std::vector<uint16_t> order = PoseOrder(model);
      TGltfExportInput input;
      input.Anim = &anim;
      input.Order = order;
      input.Png = png;
      input.Flat = flat;
      const TImportedMesh imported = Parse(ExportGltf(input));
      EXPECT_EQ(imported.EmbeddedTexture, png);
      const TMesh& mesh = imported.Mesh;
      // Guards the indexing below, which walks both meshes by the same face number.
      ASSERT_EQ(mesh.FaceCount, model.Mesh.FaceCount);
      for (size_t f = 0; f < mesh.Faces.size(); ++f)
        for (size_t k = 0; k < 3; ++k) {
          // Compares what the corners refer to and not their numbers, so the export may store
          // vertices in another order or more than once. The order of the faces and of the corners
          // within them must be kept.
          const TVec3& p = model.Mesh.Vertices[model.Mesh.Faces[f][k]];
          const TVec3& t = model.Mesh.TexVertices[model.Mesh.TexFaces[f][k]];
          EXPECT_EQ(mesh.Vertices[mesh.Faces[f][k]], p) << f << " " << k;
          // Positions only swap axes and change a sign on reading, so they are compared exactly.
          // Texture coordinates have v turned into 1 - v, which can round in float, and so get a
          // tolerance.
          EXPECT_NEAR(mesh.TexVertices[mesh.TexFaces[f][k]].x, t.x, 1e-6);
          EXPECT_NEAR(mesh.TexVertices[mesh.TexFaces[f][k]].y, t.y, 1e-6);
        }
    }
  }
}

}  // namespace
