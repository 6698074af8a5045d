/*
 * Turns glTF bytes into the vertex, texture vertex and face lists that AssembleMesh makes into one
 * mesh. Load checks the raw bytes, runs tinygltf with callbacks that route buffer files to the
 * caller's reader, and turns failures into exceptions. The model's primitives are then walked in
 * order, and each accessor they use goes through one function that checks indices and byte ranges
 * before an element is read. One reading state is shared by the whole walk: it gathers the lists
 * and remembers where each accessor's elements went, so faces can point into them.
 */
#include "files/GltfMeshFile.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIo.h"

// tinygltf's code lives in this one file; nothing else includes its header. It
// gets no file system of its own (the buffers come through TNamedFileReader),
// never opens an image file and decodes no image.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <fstream>  // its file writers want it even without a file system; they are never called
#include <tiny_gltf.h>

namespace {

// ---- tinygltf's callbacks

struct TBufferFiles {
  // Borrowed from the caller of Load and set before the callbacks are registered, since
  // ReadBufferFile follows it without a null check.
  const TNamedFileReader* ReadNamed = nullptr;
  std::exception_ptr Error;  // the first failure, thrown once the loader returns
};

// Every name "exists", so the loader asks for the name itself and nothing else
// (it would try "./name" next); the reading decides.
bool AnyNameExists(const std::string&, void*) { return true; }
// The name goes on unexpanded, so ReadBufferFile checks and reports the name the loader asked for.
std::string SameName(const std::string& name, void*) { return name; }
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Reports a failure by returning false and keeping the exception in files.Error. If it threw
// instead, the catch of std::exception in Load would take it and drop its text. Exceptions of
// types not caught here, such as std::bad_alloc, still pass through.
bool ReadBufferFile(std::vector<unsigned char>* out, std::string*, const std::string& name, void* data) {
  auto& files = *static_cast<TBufferFiles*>(data);
  try {
    // The name comes from the glTF file, so it is checked before the caller's reader gets to see
    // it.
    if (!IsNameInFolder(name))
      throw TFormatError("The glTF file names the buffer " + name + ", which is not a file in its folder");
    *out = (*files.ReadNamed)(name);
    return true;
  } catch (const TIoError& e) {
    // Wrapped in a new TIoError because the reader's own text need not say which buffer was
    // wanted. A later failure does not replace the first one.
    if (!files.Error) files.Error = std::make_exception_ptr(TIoError("Buffer " + name + ": " + e.what()));
  } catch (const TFormatError&) {
    if (!files.Error) files.Error = std::current_exception();
  }
  return false;
}

// Claims success without touching the image, so an image of any format cannot make the load fail.
// The image's URI stays in the model, where BaseColorFile looks for it.
bool KeepImageUndecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                        const unsigned char*, int, void*) {
  return true;
}

// Built from single bytes, so neither the host's byte order nor the alignment of `at` matters: 10
// 01 00 00 (hex) gives 0x110 = 272. The caller must make sure that at + 3 lies inside the bytes.
uint32_t LittleEndian32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// tinygltf checks the BIN chunk's length against the file's length without the
// chunk's own 8-byte header, so a chunk up to 8 bytes too long would be read
// past the end of the bytes. Its other header checks are its own.
void CheckBinChunk(std::span<const uint8_t> bytes) {
  // 20 bytes are the 12-byte GLB header and the 8-byte header of the JSON chunk. Anything shorter
  // is left to the loader.
  if (bytes.size() < 20) return;
  const uint64_t length = LittleEndian32(bytes, 8);
  // 64-bit sums, because a JSON length near 4 GB would wrap around in 32 bits and slip under the
  // comparisons below.
  const uint64_t binStart = 20 + uint64_t{LittleEndian32(bytes, 12)};
  // With no room for a second chunk header there is no BIN chunk to measure, and a total length
  // beyond the bytes is left to the loader.
  if (length > bytes.size() || binStart + 8 > length) return;
  // With a total length of 1000 and a JSON chunk of 900 bytes, binStart is 920 and the data begins
  // at 928, so a BIN chunk of 72 bytes passes and one of 73 is refused.
  if (binStart + 8 + LittleEndian32(bytes, binStart) > length)
    throw TFormatError("The GLB file's BIN chunk is longer than the file");
}

// The largest depth that still passes: a reported depth of 100 is accepted, 101 is refused.
constexpr int kMaxJsonDepth = 100;

// tinygltf copies "extras" and "extensions" into values of its own by
// recursion, one call a level, so a file nested some thousand levels deep
// would exhaust the stack. Real files nest a dozen levels; nlohmann's parser,
// which walks without recursion, measures the depth first and keeps nothing.
void CheckJsonDepth(std::span<const uint8_t> json) {
  bool tooDeep = false;
  // The last argument turns the parser's exceptions off, so malformed JSON ends the walk quietly
  // here and the loader is the one to report it.
  const nlohmann::json nothing = nlohmann::json::parse(
      json.begin(), json.end(),
      [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        // Once set, the flag stays set, although the depth falls again as the nesting closes.
        tooDeep = tooDeep || depth > kMaxJsonDepth;
        // Returning false discards the value just parsed, so no tree is built; the parser still
        // calls back for the levels inside it.
        return false;
      },
      false);
  static_cast<void>(nothing);
  if (tooDeep)
    throw TFormatError("The glTF file nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

tinygltf::Model Load(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed) {
  // The loader takes the size as an unsigned int; this limit keeps the cast below from cutting it.
  if (bytes.size() > std::numeric_limits<uint32_t>::max())
    throw TFormatError("The glTF file is larger than 4 GB");
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (binary) {
    CheckBinChunk(bytes);
    // the JSON chunk, where the header says it is; a header that says
    // otherwise is the loader's to refuse
    if (bytes.size() >= 20) {
      const uint64_t jsonLength = LittleEndian32(bytes, 12);
      if (20 + jsonLength <= bytes.size()) CheckJsonDepth(bytes.subspan(20, jsonLength));
    }
  } else {
    CheckJsonDepth(bytes);
  }

  // The loader holds a pointer to this struct as its callback data, so it has to live until
  // loading is over.
  TBufferFiles files;
  files.ReadNamed = &readNamed;
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&AnyNameExists, &SameName, &ReadBufferFile, &NoWrite, &files});
  loader.SetImageLoader(&KeepImageUndecoded, nullptr);
  tinygltf::Model model;
  std::string err;
  std::string warn;
  bool loaded = false;
  const auto size = static_cast<unsigned int>(bytes.size());
  try {
    loaded = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), size, "")
                    : loader.LoadASCIIFromString(&model, &err, &warn,
                                                 reinterpret_cast<const char*>(bytes.data()), size, "");
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the file, so it must not become a format error like
    // the exceptions caught below.
    throw;
  } catch (const std::exception&) {
    // the loader's own slips (a GLB buffer of length 0 reaches vector::at),
    // whose text would tell the user nothing
    loaded = false;
    err.clear();
  }
  // Comes before the test of `loaded`: when a buffer could not be read, the loader fails as a
  // consequence, and the stored exception names the real cause.
  if (files.Error) std::rethrow_exception(files.Error);
  if (!loaded) {
    // Only the first line of the loader's text is kept. Without a line break, find returns npos
    // and substr keeps the whole text.
    const std::string reason = err.substr(0, err.find('\n'));
    throw TFormatError("The glTF file cannot be read" + (reason.empty() ? "" : ": " + reason));
  }
  return model;
}

// ---- accessors

size_t ComponentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    // Elements compares the type with its caller's list before it asks for the size, and those
    // lists hold only types named above, so its stride is never 0 when it divides by it.
    default: return 0;
  }
}

// The elements of one accessor, checked to lie inside its buffer view and the
// view inside its buffer. Data is null for an accessor without a buffer view,
// whose elements are all zeros.
struct TElements {
  // Points into a buffer of the model, so the elements can be read only as long as the model
  // lives.
  const uint8_t* Data = nullptr;
  // Bytes from the start of one element to the start of the next, filled in for tightly packed
  // elements too.
  size_t Stride = 0;
  size_t Count = 0;
  int ComponentType = 0;
  bool Normalized = false;

  // Copies with memcpy because the address need not be aligned for T. T has to match ComponentType
  // and `element` has to be below Count; neither is checked here.
  template <typename T>
  T Component(size_t element, size_t component) const {
    T value{};
    if (Data) std::memcpy(&value, Data + element * Stride + component * sizeof(T), sizeof(T));
    return value;
  }
};

std::string AccessorName(int index) { return "accessors[" + std::to_string(index) + "]"; }

// Follows accessor, buffer view and buffer in turn and checks each index before using it. `type`
// and `componentTypes` say what the caller can read; `user` and `expected` only word the messages.
TElements Elements(const tinygltf::Model& model, int index, const std::string& user, int type,
                   std::initializer_list<int> componentTypes, const char* expected) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
    throw TFormatError(user + " refers to " + AccessorName(index) + ", but the file has " +
                       Counted(static_cast<int64_t>(model.accessors.size()), "accessor", "accessors"));
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
  const std::string name = AccessorName(index);
  // A sparse accessor replaces some of its elements with values stored elsewhere, so reading the
  // base data alone would give wrong positions without any error.
  if (accessor.sparse.isSparse) throw TFormatError(name + " is sparse, which is not read");
  bool known = false;
  for (const int componentType : componentTypes) known = known || accessor.componentType == componentType;
  if (accessor.type != type || !known) throw TFormatError(name + " (" + user + ") is not " + expected);

  TElements elements;
  elements.Count = accessor.count;
  elements.ComponentType = accessor.componentType;
  elements.Normalized = accessor.normalized;
  const size_t elementSize =
      ComponentSize(accessor.componentType) * static_cast<size_t>(tinygltf::GetNumComponentsInType(type));
  elements.Stride = elementSize;
  // tinygltf leaves -1 where the file names no view. Count is already set, so callers loop as
  // usual and Component gives them zeros.
  if (accessor.bufferView == -1) return elements;

  const std::string viewName = "bufferViews[" + std::to_string(accessor.bufferView) + "]";
  if (accessor.bufferView < 0 || static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size())
    throw TFormatError(name + " refers to " + viewName + ", but the file has " +
                       Counted(static_cast<int64_t>(model.bufferViews.size()), "buffer view", "buffer views"));
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
    throw TFormatError(viewName + " refers to buffers[" + std::to_string(view.buffer) + "], but the file has " +
                       Counted(static_cast<int64_t>(model.buffers.size()), "buffer", "buffers"));
  const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
  // The offset is tested first so that the subtraction cannot go below zero; adding offset and
  // length instead could overflow.
  if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
    throw TFormatError(viewName + " reaches past the end of its buffer");
  // A stride of 0 means tightly packed and keeps the element size set above. 252 is the largest
  // stride glTF allows.
  if (view.byteStride != 0) {
    if (view.byteStride < elementSize || view.byteStride > 252)
      throw TFormatError(viewName + " has a stride of " + std::to_string(view.byteStride) + " bytes, which " +
                         name + " cannot use");
    elements.Stride = view.byteStride;
  }
  // the last element ends at byteOffset + (count - 1) * stride + elementSize
  const bool fits = accessor.count == 0 ||
                    (accessor.byteOffset <= view.byteLength && elementSize <= view.byteLength - accessor.byteOffset &&
                     accessor.count - 1 <= (view.byteLength - accessor.byteOffset - elementSize) / elements.Stride);
  // The test divides instead of multiplying, so a huge count cannot overflow. With a view of 100
  // bytes, offset 4, elements of 12 bytes and stride 16, (100 - 4 - 12) / 16 = 5, so 6 elements
  // fit, the last ending at byte 96, and 7 do not.
  if (!fits) throw TFormatError(name + " reaches past the end of " + viewName);
  elements.Data = buffer.data() + view.byteOffset + accessor.byteOffset;
  return elements;
}

// ---- the mesh

struct TGltfReading {
  std::vector<TVec3> Vertices;
  std::vector<TVec3> TexVertices;
  // Indices into Vertices as a whole, not into the vertices of one primitive.
  std::vector<std::array<int32_t, 3>> Faces;
  // Runs parallel to Faces, one entry for each face; the corners of a primitive without texture
  // coordinates hold kNoTexVertex.
  std::vector<std::array<int32_t, 3>> TexFaces;
  std::map<int, int32_t> VertexStart;  // by accessor: where its elements went
  std::map<int, int32_t> TexVertexStart;
};

// `number` counts from 1; it and `what` serve only the message.
void CheckFinite(const TVec3& p, const char* what, size_t number) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw TFormatError(std::string(what) + " " + std::to_string(number) + " has a coordinate that is not a finite number");
}

// Where the accessor's positions start in the mesh; `count` is set to how many
// it holds.
int32_t AddPositions(const tinygltf::Model& model, int index, const std::string& user, TGltfReading& r,
                     size_t& count) {
  const TElements positions =
      Elements(model, index, user + " POSITION", TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT},
               "a list of 3D float vectors");
  // Set before the early return below, because the caller needs the count for an accessor that was
  // added earlier as well.
  count = positions.Count;
  if (const auto known = r.VertexStart.find(index); known != r.VertexStart.end()) return known->second;
  // Checked before the loop, since an accessor without a buffer view can claim a large count with
  // no bytes behind it.
  CheckMeshCounts(static_cast<int64_t>(r.Vertices.size() + positions.Count), 0, 0);
  const auto start = static_cast<int32_t>(r.Vertices.size());
  // glTF (1, 2, 3) is stored as (1, -3, 2). This is a rotation and not a mirroring, so the
  // triangles keep their winding.
  for (size_t i = 0; i < positions.Count; ++i) {
    const float x = positions.Component<float>(i, 0);
    const float y = positions.Component<float>(i, 1);
    const float z = positions.Component<float>(i, 2);
    // glTF's y is the editor's z; 0 - z keeps a zero positive
    r.Vertices.push_back({x, 0 - z, y});
    CheckFinite(r.Vertices.back(), "Vertex", r.Vertices.size());
  }
  r.VertexStart[index] = start;
  return start;
}

// Maps normalised integers to 0..1 by dividing by their largest value: the byte 51 gives 0.2 and
// 255 gives 1. The default case is float, the only other type AddTexVertices lets through.
float TexComponent(const TElements& texture, size_t element, size_t component) {
  switch (texture.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return texture.Component<uint8_t>(element, component) / 255.0f;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return texture.Component<uint16_t>(element, component) / 65535.0f;
    default: return texture.Component<float>(element, component);
  }
}

int32_t AddTexVertices(const tinygltf::Model& model, int index, const std::string& user, size_t vertexCount,
                       TGltfReading& r) {
  const TElements texture = Elements(model, index, user + " TEXCOORD_0", TINYGLTF_TYPE_VEC2,
                                     {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                      TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                                     "a list of 2D float or normalised vectors");
  if (texture.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !texture.Normalized)
    throw TFormatError(AccessorName(index) + " (" + user + " TEXCOORD_0) is not normalised");
  // One index picks both the position and the texture coordinate of a corner, so the two lists
  // must be equally long.
  if (texture.Count != vertexCount)
    throw TFormatError(user + " has " + Counted(static_cast<int64_t>(vertexCount), "position", "positions") +
                       " but " + Counted(static_cast<int64_t>(texture.Count), "texture coordinate", "texture coordinates"));
  // Looked up only after the checks above, so an accessor shared by several primitives is still
  // compared with the vertex count of each.
  if (const auto known = r.TexVertexStart.find(index); known != r.TexVertexStart.end()) return known->second;
  CheckMeshCounts(0, 0, static_cast<int64_t>(r.TexVertices.size() + texture.Count));
  const auto start = static_cast<int32_t>(r.TexVertices.size());
  for (size_t i = 0; i < texture.Count; ++i) {
    const float u = TexComponent(texture, i, 0);
    const float v = TexComponent(texture, i, 1);
    // Checked before the push, hence the + 1, which gives the same count from 1 as for positions.
    CheckFinite({u, v, 0}, "Texture vertex", r.TexVertices.size() + 1);
    // glTF's v runs down the image, the editor's up from its bottom row
    r.TexVertices.push_back({u, 1 - v, 0});
  }
  r.TexVertexStart[index] = start;
  return start;
}

// Adds one triangle list. Positions come first, because their count is what the texture
// coordinates and the indices are checked against.
void AddPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive, const std::string& name,
                  TGltfReading& r) {
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) throw TFormatError(name + " has no POSITION");
  size_t vertexCount = 0;
  const int32_t vertexStart = AddPositions(model, position->second, name, r, vertexCount);
  const auto texcoord = primitive.attributes.find("TEXCOORD_0");
  const int32_t texStart = texcoord == primitive.attributes.end()
                               ? kNoTexVertex
                               : AddTexVertices(model, texcoord->second, name, vertexCount, r);

  TElements indices;
  // Without indices the vertices themselves are the corners, taken in stored order: 0, 1, 2 make
  // the first triangle.
  if (primitive.indices != -1) {
    indices = Elements(model, primitive.indices, name + " indices", TINYGLTF_TYPE_SCALAR,
                       {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                       "a list of unsigned integers");
  }
  const size_t cornerCount = primitive.indices != -1 ? indices.Count : vertexCount;
  // The loop below reads three corners at a time, so a count of 7 would run past the end. A count
  // of 0 passes and adds no faces.
  if (cornerCount % 3 != 0)
    throw TFormatError(name + " has " + Counted(static_cast<int64_t>(cornerCount), "corner", "corners") +
                       ", which is not a whole number of triangles");
  // Counts the faces of earlier primitives too, and comes before the lists grow.
  CheckMeshCounts(0, static_cast<int64_t>(r.Faces.size() + cornerCount / 3), 0);
  // Widens every index type to 64 bits, so even the largest 32-bit index is compared with
  // vertexCount without changing its value.
  const auto corner = [&](size_t k) -> uint64_t {
    if (primitive.indices == -1) return k;
    switch (indices.ComponentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return indices.Component<uint8_t>(k, 0);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return indices.Component<uint16_t>(k, 0);
      default: return indices.Component<uint32_t>(k, 0);
    }
  };
  for (size_t k = 0; k < cornerCount; k += 3) {
    std::array<int32_t, 3> face{};
    std::array<int32_t, 3> texFace{};
    for (size_t j = 0; j < 3; ++j) {
      const uint64_t index = corner(k + j);
      // Compared with this primitive's own count, as a larger index could land on the vertices of
      // another primitive. With vertexStart 100 and 24 vertices, index 23 becomes 123 and index 24
      // is refused.
      if (index >= vertexCount)
        throw TFormatError(name + " refers to vertex " + std::to_string(index) + ", but it has " +
                           Counted(static_cast<int64_t>(vertexCount), "vertex", "vertices"));
      face[j] = vertexStart + static_cast<int32_t>(index);
      texFace[j] = texStart == kNoTexVertex ? kNoTexVertex : texStart + static_cast<int32_t>(index);
    }
    r.Faces.push_back(face);
    r.TexFaces.push_back(texFace);
  }
}

// The file named by the baseColorTexture of `materialIndex`, or "".
std::string BaseColorFile(const tinygltf::Model& model, int materialIndex) {
  // Goes from material to texture to image. An absent link (-1) or one out of range gives no name
  // instead of an error, so a broken texture reference does not stop the mesh from being read.
  if (materialIndex < 0 || static_cast<size_t>(materialIndex) >= model.materials.size()) return "";
  const int texture = model.materials[static_cast<size_t>(materialIndex)].pbrMetallicRoughness.baseColorTexture.index;
  if (texture < 0 || static_cast<size_t>(texture) >= model.textures.size()) return "";
  const int image = model.textures[static_cast<size_t>(texture)].source;
  if (image < 0 || static_cast<size_t>(image) >= model.images.size()) return "";
  // Decoded before the folder check, so that the check sees the very name that is returned, with
  // escapes such as %2F already turned into characters.
  const std::string name = tinygltf::dlib::urldecode(model.images[static_cast<size_t>(image)].uri);
  return IsNameInFolder(name) ? name : "";
}

}  // namespace

TImportedMesh ParseGltfMesh(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed) {
  const tinygltf::Model model = Load(bytes, readNamed);
  // A file may not be readable correctly without an extension it requires. KHR_materials_unlit
  // passes because it changes only shading, not geometry; extensions that are merely used are not
  // looked at.
  for (const std::string& extension : model.extensionsRequired)
    if (extension != "KHR_materials_unlit")
      throw TFormatError("The glTF file requires the extension " + extension + ", which is not read");

  // One state for all meshes, so that an accessor shared between two of them is also found again.
  TGltfReading r;
  TImportedMesh result;
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const std::vector<tinygltf::Primitive>& primitives = model.meshes[m].primitives;
    for (size_t p = 0; p < primitives.size(); ++p) {
      const tinygltf::Primitive& primitive = primitives[p];
      const std::string name = "meshes[" + std::to_string(m) + "].primitives[" + std::to_string(p) + "]";
      switch (primitive.mode) {
        case TINYGLTF_MODE_POINTS:
        case TINYGLTF_MODE_LINE:
        case TINYGLTF_MODE_LINE_LOOP:
        // Skips the rest of the loop body, so the material of points or lines does not supply the
        // texture name either.
        case TINYGLTF_MODE_LINE_STRIP: continue;
        case TINYGLTF_MODE_TRIANGLES: break;
        case TINYGLTF_MODE_TRIANGLE_STRIP: throw TFormatError(name + " is a triangle strip, which is not read");
        case TINYGLTF_MODE_TRIANGLE_FAN: throw TFormatError(name + " is a triangle fan, which is not read");
        default: throw TFormatError(name + " has the unknown mode " + std::to_string(primitive.mode));
      }
      AddPrimitive(model, primitive, name, r);
      // The first name found stays; later primitives are asked only while there is none.
      if (result.TextureName.empty()) result.TextureName = BaseColorFile(model, primitive.material);
    }
  }
  // The vertex lists are moved out, so `r` must not be read after this call.
  result.Mesh = AssembleMesh(std::move(r.Vertices), std::move(r.TexVertices), r.Faces, r.TexFaces);
  return result;
}

TImportedMesh ReadGltfMeshFile(const std::string& path) {
  TImportedMesh result = ParseGltfMesh(ReadWholeFile(path), FilesBeside(path));
  // With no texture the name stays empty, so callers can still tell that there is none.
  if (!result.TextureName.empty()) result.TextureName = PathBeside(path, result.TextureName);
  return result;
}
