#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "files/GltfMeshFile.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct TNamedFiles {
  std::map<std::string, std::vector<uint8_t>> Files;
  std::vector<std::string> Asked;

  TNamedFileReader Reader() {
    return [this](const std::string& name) {
      Asked.push_back(name);
      const auto file = Files.find(name);
      if (file == Files.end()) throw TIoError("File not found");
      return file->second;
    };
  }
};

template <typename T>
void Append(std::vector<uint8_t>& bytes, std::initializer_list<T> values) {
  for (const T value : values) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  }
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t chunk = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
    text += kDigits[chunk >> 18];
    text += kDigits[(chunk >> 12) & 63];
    text += i + 1 < bytes.size() ? kDigits[(chunk >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
  }
  return text;
}

// The fixture's buffer: a quad's positions (glTF's y up), texture coordinates,
// 16-bit indices, 8-bit indices and a triangle's positions.
std::vector<uint8_t> FixtureBuffer() {
  std::vector<uint8_t> bytes;
  Append<float>(bytes, {0, 0, 0, 1, 0, 0, 1, 2, 0.5f, 0, 2, -3});  // 0: 48 bytes
  Append<float>(bytes, {0, 0, 1, 0, 1, 1, 0.25f, 0.5f});         // 48: 32 bytes
  Append<uint16_t>(bytes, {0, 1, 2, 0, 2, 3});                   // 80: 12 bytes
  Append<uint8_t>(bytes, {3, 2, 1, 0});                           // 92: 3 bytes and padding
  Append<float>(bytes, {5, 6, 7, 0.25f, 0, 0, 0, 0, 1});          // 96: 36 bytes
  return bytes;
}

// Mesh 0 is the textured quad; mesh 1 turns one of its triangles round with the
// same accessors, skips a line primitive and adds an untextured triangle.
std::string FixtureJson(const std::string& buffer) {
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

std::string EmbeddedBuffer(const std::vector<uint8_t>& bytes) {
  return R"({"byteLength": )" + std::to_string(bytes.size()) +
         R"(, "uri": "data:application/octet-stream;base64,)" + Base64(bytes) + R"("})";
}

const std::string kGltf = FixtureJson(EmbeddedBuffer(FixtureBuffer()));

std::vector<uint8_t> Glb(std::string json, const std::vector<uint8_t>& bin) {
  while (json.size() % 4 != 0) json += ' ';
  std::vector<uint8_t> bytes;
  Append<uint32_t>(bytes, {0x46546C67, 2, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size())});
  Append<uint32_t>(bytes, {static_cast<uint32_t>(json.size()), 0x4E4F534A});
  bytes.insert(bytes.end(), json.begin(), json.end());
  Append<uint32_t>(bytes, {static_cast<uint32_t>(bin.size()), 0x004E4942});
  bytes.insert(bytes.end(), bin.begin(), bin.end());
  return bytes;
}

const std::vector<uint8_t> kGlb = Glb(FixtureJson(R"({"byteLength": 132})"), FixtureBuffer());

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::invalid_argument("not in the fixture: " + from);
  return text.replace(at, from.size(), to);
}

TImportedMesh Parse(std::span<const uint8_t> bytes) {
  TNamedFiles none;
  return ParseGltfMesh(bytes, none.Reader());
}

void ExpectFixtureMesh(const TImportedMesh& imported) {
  const TMesh& mesh = imported.Mesh;
  // editor (x, y, z) = glTF (x, -z, y); the second accessor of positions
  // follows the first; node transforms are not applied
  EXPECT_EQ(mesh.Vertices, (std::vector<TVec3>{
                               {0, 0, 0}, {1, 0, 0}, {1, -0.5f, 2}, {0, 3, 2}, {5, -7, 6}, {0.25f, 0, 0}, {0, -1, 0}}));
  // (u, 1 - v), then the shared vertex of the untextured triangle
  EXPECT_EQ(mesh.TexVertices,
            (std::vector<TVec3>{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0.25f, 0.5f, 0}, {0, 0, 0}}));
  EXPECT_EQ(mesh.Faces, (std::vector<TFace>{{0, 1, 2}, {0, 2, 3}, {3, 2, 1}, {4, 5, 6}}));
  EXPECT_EQ(mesh.TexFaces, (std::vector<TFace>{{0, 1, 2}, {0, 2, 3}, {3, 2, 1}, {4, 4, 4}}));
  EXPECT_EQ(mesh.VertexCount, 7);
  EXPECT_EQ(mesh.TexVertexCount, 5);
  EXPECT_EQ(mesh.FaceCount, 4);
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
  EXPECT_EQ(mesh.TexVertices, (std::vector<TVec3>{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1 - 32768 / 65535.0f, 0}}));
  EXPECT_EQ(mesh.Faces, (std::vector<TFace>{{0, 1, 2}, {2, 3, 0}}));
  EXPECT_EQ(mesh.TexFaces, mesh.Faces);

  // a stride shorter than an element
  EXPECT_THROW(Parse(Bytes(Replaced(json, R"("byteStride": 16)", R"("byteStride": 8)"))), TFormatError);
}

TEST(GltfMeshFile, EveryTruncationIsRefused) {
  for (size_t n = 0; n < kGlb.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(Parse(std::span(kGlb).first(n)), TFormatError);
  }
  for (size_t n = 0; n < kGltf.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(Parse(Bytes(kGltf.substr(0, n))), TFormatError);
  }
}

TEST(GltfMeshFile, RefusedFiles) {
  std::vector<uint8_t> nan = FixtureBuffer();
  const float quietNan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan.data() + 16, &quietNan, 4);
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
       "accessors[4] (meshes[1].primitives[2] POSITION) is not a list of 3D float vectors"},
      {"a missing accessor", Replaced(kGltf, R"("POSITION": 4)", R"("POSITION": 7)"),
       "meshes[1].primitives[2] POSITION refers to accessors[7], but the file has 5 accessors"},
      {"more vertices than an MSH file holds", Replaced(kGltf, R"({"bufferView": 4, "componentType": 5126, "count": 3)", R"({"componentType": 5126, "count": 65532)"),
       "The mesh file has 65536 vertices, more than 65535"},
      {"a triangle strip", Replaced(kGltf, R"("POSITION": 4})", R"("POSITION": 4}, "mode": 5)"),
       "meshes[1].primitives[2] is a triangle strip, which is not read"},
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
      ADD_FAILURE() << "accepted";
    } catch (const TFormatError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }

  std::vector<uint8_t> buffer = FixtureBuffer();
  buffer[93] = 4;  // the turned triangle's second corner
  try {
    Parse(Bytes(FixtureJson(EmbeddedBuffer(buffer))));
    ADD_FAILURE() << "accepted";
  } catch (const TFormatError& e) {
    EXPECT_STREQ(e.what(), "meshes[1].primitives[0] refers to vertex 4, but it has 4 vertices");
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
  const size_t binLength = glb.size() - FixtureBuffer().size() - 8;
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
  const std::string extras = R"("extras": )" + std::string(depth, '[') + std::string(depth, ']') + ", ";
  const std::string deep = Replaced(kGltf, R"("asset")", extras + R"("asset")");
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
  ExpectFixtureMesh(Parse(Bytes(Replaced(kGltf, R"("asset")", extras100 + R"("asset")"))));
}

TEST(GltfMeshFile, BufferFilesComeFromTheFolderOnly) {
  const std::string external = FixtureJson(R"({"byteLength": 132, "uri": "mesh%20data.bin"})");
  TNamedFiles files;
  files.Files["mesh data.bin"] = FixtureBuffer();
  ExpectFixtureMesh(ParseGltfMesh(Bytes(external), files.Reader()));
  EXPECT_EQ(files.Asked, (std::vector<std::string>{"mesh data.bin"}));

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
    EXPECT_TRUE(files.Asked.empty());
  }

  try {
    ParseGltfMesh(Bytes(Replaced(external, "mesh%20data.bin", "lost.bin")), files.Reader());
    ADD_FAILURE() << "accepted";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "Buffer lost.bin: File not found");
  }
}

TEST(GltfMeshFile, TheTextureIsOfferedOnlyWhenItIsAFileInTheFolder) {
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
  EXPECT_EQ(Parse(Bytes(Replaced(Replaced(kGltf, R"("material": 1)", R"("material": 3)"), R"("material": 0)",
                                 R"("material": 1)")))
                .TextureName,
            "skin tone.png");
}

TEST(GltfMeshFile, FromTheDiskBuffersAndTextureAreBesideTheFile) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Root() / "model");
  const std::string json = FixtureJson(R"({"byteLength": 132, "uri": "data/mesh.bin"})");
  TTempDir::Write(dir.Path("model/man.gltf"), std::vector<uint8_t>(json.begin(), json.end()));
  std::filesystem::create_directory(dir.Root() / "model" / "data");
  TTempDir::Write(dir.Path("model/data/mesh.bin"), FixtureBuffer());
  TTempDir::Write(dir.Path("model/man.glb"), kGlb);

  TImportedMesh imported = ReadGltfMeshFile(dir.Path("model/man.gltf"));
  EXPECT_EQ(imported.Mesh.Faces.size(), 4u);
  EXPECT_EQ(imported.TextureName, dir.Path("model/skin tone.png"));
  imported = ReadGltfMeshFile(dir.Path("model/man.glb"));
  EXPECT_EQ(imported.Mesh.Vertices.size(), 7u);
  try {
    ReadGltfMeshFile(dir.Path("model/missing.glb"));
    ADD_FAILURE() << "opened";
  } catch (const TIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

}  // namespace
