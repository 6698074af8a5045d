#include "files/GltfMeshFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/GltfContainer.h"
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

// What the reader understands of the extensions a file may require: an unlit
// material changes nothing it reads, quantized attributes and texture
// transforms it reads.
bool IsReadExtension(const std::string& name) {
  return name == "KHR_materials_unlit" || name == "KHR_mesh_quantization" || name == "KHR_texture_transform";
}

void CheckRequired(const std::vector<std::string>& required) {
  for (const std::string& extension : required)
    if (!IsReadExtension(extension))
      throw TFormatError("The glTF file requires the extension " + extension + ", which is not read");
}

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

// A data URI's image arrives here decoded from base64; its bytes are kept in
// the field meant for decoded pixels, which nothing here decodes. An image in a
// buffer view is taken from the view later, where its bounds are checked.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
  if (image->bufferView == -1 && size > 0) image->image.assign(bytes, bytes + size);
  return true;
}

bool IsBlank(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

tinygltf::Model Load(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max())
    throw TFormatError("The glTF file is larger than 4 GB");
  if (IsBlank(bytes)) throw TFormatError(kNoTrianglesText);
  // a required extension is named before the loader trips over what it encodes
  const TGltfContainer container = CheckGltfContainer(bytes);
  CheckRequired(container.Required);

  TBufferFiles files;
  files.ReadNamed = &readNamed;
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&AnyNameExists, &SameName, &ReadBufferFile, &NoWrite, &files});
  loader.SetImageLoader(&KeepImageBytes, nullptr);
  tinygltf::Model model;
  std::string err;
  std::string warn;
  bool loaded = false;
  const auto size = static_cast<unsigned int>(bytes.size());
  try {
    loaded = container.Binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), size, "")
                              : loader.LoadASCIIFromString(&model, &err, &warn,
                                                           reinterpret_cast<const char*>(bytes.data()), size, "");
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // the loader's own slips (a GLB buffer of length 0 reaches vector::at),
    // whose text would tell the user nothing
    loaded = false;
    err.clear();
  }
  if (files.Error) std::rethrow_exception(files.Error);
  if (!loaded) {
    const std::string reason = err.substr(0, err.find('\n'));
    throw TFormatError("The glTF file cannot be read" + (reason.empty() ? "" : ": " + reason));
  }
  CheckRequired(model.extensionsRequired);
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

// A position or texture coordinate: a float as stored, an integer as its
// value or, normalised, as a fraction of its type's largest value (a signed
// one's lowest value -1, as its neighbour).
template <typename T>
float AttributeValue(T stored, bool normalized) {
  if constexpr (std::is_same_v<T, float>) {
    return stored;
  } else {
    const float c = stored;
    if (!normalized) return c;
    if constexpr (std::is_signed_v<T>)
      return std::max(c / static_cast<float>(std::numeric_limits<T>::max()), -1.0f);
    else
      return c / static_cast<float>(std::numeric_limits<T>::max());
  }
}

// A random access iterator over make(0), make(1), ...: a vector's insert of a
// range of these sizes the table once and constructs every element from its
// value, with no zeroing first and no check of the capacity per element.
template <typename TMake>
class TMadeIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::invoke_result_t<const TMake&, size_t>;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = value_type;

  TMadeIterator(size_t i, const TMake& make) : I(i), Make(&make) {}
  value_type operator*() const { return (*Make)(I); }
  TMadeIterator& operator++() { return ++I, *this; }
  TMadeIterator operator++(int) { return {I++, *Make}; }
  TMadeIterator& operator--() { return --I, *this; }
  TMadeIterator& operator+=(difference_type n) { return I += size_t(n), *this; }
  difference_type operator-(const TMadeIterator& o) const { return difference_type(I) - difference_type(o.I); }
  bool operator==(const TMadeIterator& o) const { return I == o.I; }

 private:
  size_t I;
  const TMake* Make;
};

// Appends make(0) .. make(count - 1) to `table`.
template <typename T, typename TMake>
void AppendMade(std::vector<T>& table, size_t count, const TMake& make) {
  table.insert(table.end(), TMadeIterator<TMake>(0, make), TMadeIterator<TMake>(count, make));
}

// 1 for an infinity or a NaN (all exponent bits set), else 0, with no branch.
uint32_t NotFinite(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return uint32_t((bits & 0x7F800000u) == 0x7F800000u);
}

// Appends make(0) .. make(count - 1) to `points` a block at a time, each block
// checked for a coordinate that is not finite while it is still in the cache.
// False when there is one.
template <typename TMake>
bool AppendMadeFinite(std::vector<TVec3>& points, size_t count, const TMake& make) {
  constexpr size_t kBlock = 2048;  // 24 KiB of points
  const size_t needed = points.size() + count;
  if (needed > points.capacity()) points.reserve(std::max(needed, 2 * points.capacity()));
  uint32_t notFinite = 0;
  for (size_t begin = 0; begin < count; begin += kBlock) {
    const size_t end = std::min(count, begin + kBlock);
    const size_t first = points.size();
    points.insert(points.end(), TMadeIterator<TMake>(begin, make), TMadeIterator<TMake>(end, make));
    const auto* made = reinterpret_cast<const uint8_t*>(points.data() + first);
    for (size_t k = 0; k < 3 * (end - begin); ++k) {
      float coordinate;
      std::memcpy(&coordinate, made + k * sizeof coordinate, sizeof coordinate);
      notFinite |= NotFinite(coordinate);
    }
  }
  return notFinite == 0;
}

template <typename T, size_t N, size_t PackedStride, typename TMake>
bool AppendAttributesOf(const TElements& elements, std::vector<TVec3>& table, const TMake& make) {
  const uint8_t* data = elements.Data;
  // packed elements, the common case, have a stride the compiler knows
  const size_t stride = PackedStride != 0 ? PackedStride : elements.Stride;
  const bool normalized = elements.Normalized;
  return AppendMadeFinite(table, elements.Count, [data, stride, normalized, &make](size_t i) {
    std::array<float, N> values;
    for (size_t j = 0; j < N; ++j) {
      T stored;
      std::memcpy(&stored, data + i * stride + j * sizeof(T), sizeof stored);
      values[j] = AttributeValue(stored, normalized);
    }
    return make(values);
  });
}

template <typename T, size_t N, typename TMake>
bool AppendAttributesOf(const TElements& elements, std::vector<TVec3>& table, const TMake& make) {
  if (elements.Stride == sizeof(T) * N) return AppendAttributesOf<T, N, sizeof(T) * N>(elements, table, make);
  return AppendAttributesOf<T, N, 0>(elements, table, make);
}

// Appends make(values) for every element in order, values its first N
// components as AttributeValue makes them; one loop a component type. False
// when some coordinate made is not finite.
template <size_t N, typename TMake>
bool AppendAttributes(const TElements& elements, std::vector<TVec3>& table, const TMake& make) {
  if (!elements.Data) {
    // an accessor without a buffer view: all zeros
    const TVec3 zero = make(std::array<float, N>{});
    return AppendMadeFinite(table, elements.Count, [zero](size_t) { return zero; });
  }
  switch (elements.ComponentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return AppendAttributesOf<int8_t, N>(elements, table, make);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return AppendAttributesOf<uint8_t, N>(elements, table, make);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return AppendAttributesOf<int16_t, N>(elements, table, make);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return AppendAttributesOf<uint16_t, N>(elements, table, make);
    default: return AppendAttributesOf<float, N>(elements, table, make);
  }
}

// Positions and texture coordinates: floats, or 8- and 16-bit integers, signed
// or not, normalised or not (the quantized forms optimisers write).
const std::initializer_list<int> kAttributeComponents = {
    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
    TINYGLTF_COMPONENT_TYPE_SHORT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};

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

// ---- the scene

// A node's transform, column by column as glTF stores a matrix.
using TMatrix = std::array<double, 16>;
constexpr TMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
  TMatrix product{};
  for (size_t column = 0; column < 4; ++column)
    for (size_t row = 0; row < 4; ++row)
      for (size_t k = 0; k < 4; ++k) product[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
  return product;
}

std::string NodeName(size_t index) { return "nodes[" + std::to_string(index) + "]"; }

void CheckSize(const std::vector<double>& numbers, size_t expected, const std::string& node, const char* what) {
  if (!numbers.empty() && numbers.size() != expected)
    throw TFormatError(node + " has a " + what + " of " + Counted(static_cast<int64_t>(numbers.size()), "number", "numbers") +
                       ", not " + std::to_string(expected));
}

// The node's matrix, or translation * rotation * scale.
TMatrix LocalMatrix(const tinygltf::Node& node, size_t index) {
  const std::string name = NodeName(index);
  CheckSize(node.matrix, 16, name, "matrix");
  if (!node.matrix.empty()) {
    TMatrix m;
    std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
    return m;
  }
  CheckSize(node.translation, 3, name, "translation");
  CheckSize(node.rotation, 4, name, "rotation");
  CheckSize(node.scale, 3, name, "scale");
  TMatrix m = kIdentity;
  if (!node.rotation.empty()) {
    double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    // writers round their unit quaternions; the turn is the quaternion's direction
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0) || !std::isfinite(length)) throw TFormatError(name + " has a rotation that is not a turn");
    x /= length, y /= length, z /= length, w /= length;
    m = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
         0,                       0,                       0,                       1};
  }
  if (!node.scale.empty())
    for (size_t column = 0; column < 3; ++column)
      for (size_t row = 0; row < 3; ++row) m[column * 4 + row] *= node.scale[column];
  if (!node.translation.empty())
    for (size_t row = 0; row < 3; ++row) m[12 + row] = node.translation[row];
  return m;
}

// One drawing of a mesh: the node that draws it (-1 when the file has no
// nodes) and the matrix from the mesh's coordinates to the scene's.
struct TInstance {
  int Node = -1;
  size_t Mesh = 0;
  TMatrix World = kIdentity;
};

void CheckIndex(int index, size_t count, const std::string& user, const char* table, const char* one,
                const char* many) {
  if (index < 0 || static_cast<size_t>(index) >= count)
    throw TFormatError(user + " refers to " + table + "[" + std::to_string(index) + "], but the file has " +
                       Counted(static_cast<int64_t>(count), one, many));
}

// The meshes the scene draws, depth first in the order of the scene's nodes and
// their children: the default scene, else the first; in a file without scenes
// the nodes that are nobody's child; in a file without nodes every mesh once,
// as stored. A skinned mesh is drawn as stored (its bind pose): glTF ignores
// the transform of the node that holds it.
std::vector<TInstance> Instances(const tinygltf::Model& model) {
  std::vector<TInstance> instances;
  if (model.scenes.empty() && model.nodes.empty()) {
    for (size_t m = 0; m < model.meshes.size(); ++m) instances.push_back({-1, m, kIdentity});
    return instances;
  }
  std::vector<int> roots;
  std::string tree = "the file's node tree";
  if (!model.scenes.empty()) {
    const int scene = model.defaultScene == -1 ? 0 : model.defaultScene;
    if (scene < 0 || static_cast<size_t>(scene) >= model.scenes.size())
      throw TFormatError("The glTF file's scene is scenes[" + std::to_string(scene) + "], but the file has " +
                         Counted(static_cast<int64_t>(model.scenes.size()), "scene", "scenes"));
    tree = "scenes[" + std::to_string(scene) + "]";
    roots = model.scenes[static_cast<size_t>(scene)].nodes;
  } else {
    std::vector<bool> isChild(model.nodes.size());
    for (const tinygltf::Node& node : model.nodes)
      for (const int child : node.children)
        if (child >= 0 && static_cast<size_t>(child) < model.nodes.size()) isChild[static_cast<size_t>(child)] = true;
    for (size_t n = 0; n < model.nodes.size(); ++n)
      if (!isChild[n]) roots.push_back(static_cast<int>(n));
  }

  struct TVisit {
    int Node;
    std::string User;  // the scene or node that names it, for a message
    TMatrix ParentWorld;
  };
  std::vector<TVisit> stack;
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.push_back({*root, tree, kIdentity});
  // a node drawn twice would be a cycle, or a tree whose drawings double a level
  std::vector<bool> visited(model.nodes.size());
  while (!stack.empty()) {
    const TVisit visit = std::move(stack.back());
    stack.pop_back();
    CheckIndex(visit.Node, model.nodes.size(), visit.User, "nodes", "node", "nodes");
    const auto n = static_cast<size_t>(visit.Node);
    if (visited[n]) throw TFormatError(NodeName(n) + " appears twice in " + tree);
    visited[n] = true;
    const tinygltf::Node& node = model.nodes[n];
    const TMatrix world = Multiply(visit.ParentWorld, LocalMatrix(node, n));
    if (node.mesh != -1) {
      CheckIndex(node.mesh, model.meshes.size(), NodeName(n), "meshes", "mesh", "meshes");
      instances.push_back({visit.Node, static_cast<size_t>(node.mesh), node.skin == -1 ? world : kIdentity});
    }
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      stack.push_back({*child, NodeName(n), world});
  }
  return instances;
}

// A matrix that turns space inside out turns every triangle's facing round.
bool Mirrors(const TMatrix& m) {
  const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                     m[8] * (m[1] * m[6] - m[5] * m[2]);
  return det < 0;
}

// ---- the texture

// How a primitive's material maps its texture: the TEXCOORD_n set its base
// colour texture reads, and that texture's KHR_texture_transform: offset (u, v),
// rotation, scale (u, v). A property of the transform that is not numbers of the
// right count is left at its default.
struct TTexMapping {
  int Set = 0;
  std::array<double, 5> Transform{0, 0, 0, 1, 1};

  bool Identity() const { return Transform == std::array<double, 5>{0, 0, 0, 1, 1}; }
};

const tinygltf::TextureInfo* BaseColor(const tinygltf::Model& model, int material) {
  if (material < 0 || static_cast<size_t>(material) >= model.materials.size()) return nullptr;
  const tinygltf::TextureInfo& info = model.materials[static_cast<size_t>(material)].pbrMetallicRoughness.baseColorTexture;
  return info.index < 0 ? nullptr : &info;
}

TTexMapping TexMapping(const tinygltf::Model& model, int material) {
  TTexMapping mapping;
  const tinygltf::TextureInfo* info = BaseColor(model, material);
  if (!info) return mapping;
  mapping.Set = info->texCoord;
  const auto found = info->extensions.find("KHR_texture_transform");
  if (found == info->extensions.end() || !found->second.IsObject()) return mapping;
  const tinygltf::Value& transform = found->second;
  const auto pair = [&transform](const char* key, double& first, double& second) {
    if (!transform.Has(key)) return;
    const tinygltf::Value& value = transform.Get(key);
    if (value.ArrayLen() != 2 || !value.Get(0).IsNumber() || !value.Get(1).IsNumber()) return;
    first = value.Get(0).GetNumberAsDouble();
    second = value.Get(1).GetNumberAsDouble();
  };
  pair("offset", mapping.Transform[0], mapping.Transform[1]);
  pair("scale", mapping.Transform[3], mapping.Transform[4]);
  if (transform.Has("rotation") && transform.Get("rotation").IsNumber())
    mapping.Transform[2] = transform.Get("rotation").GetNumberAsDouble();
  if (transform.Has("texCoord") && transform.Get("texCoord").IsInt())
    mapping.Set = transform.Get("texCoord").GetNumberAsInt();
  return mapping;
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// The image of the material's base colour texture: a file in the folder as
// TextureName, or a PNG or JPEG the file holds (in a buffer view or a data URI)
// as EmbeddedTexture. False when there is none of these; an image in a buffer
// view outside its buffer is none.
bool TakeTexture(const tinygltf::Model& model, int material, TImportedMesh& result) {
  const tinygltf::TextureInfo* info = BaseColor(model, material);
  if (!info || static_cast<size_t>(info->index) >= model.textures.size()) return false;
  const int source = model.textures[static_cast<size_t>(info->index)].source;
  if (source < 0 || static_cast<size_t>(source) >= model.images.size()) return false;
  const tinygltf::Image& image = model.images[static_cast<size_t>(source)];

  if (!image.uri.empty()) {
    // decoded as tinygltf decodes buffer URIs (%XX, and '+' as a blank)
    const std::string name = tinygltf::dlib::urldecode(image.uri);
    if (!IsNameInFolder(name)) return false;
    result.TextureName = name;
    return true;
  }
  std::span<const uint8_t> bytes(image.image);
  if (image.bufferView != -1) {
    if (image.bufferView < 0 || static_cast<size_t>(image.bufferView) >= model.bufferViews.size()) return false;
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(image.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
    const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) return false;
    bytes = std::span(buffer).subspan(view.byteOffset, view.byteLength);
  }
  const char* ending = StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) ? "png"
                       : StartsWith(bytes, {0xFF, 0xD8, 0xFF})                          ? "jpg"
                                                                                          : nullptr;
  if (!ending) return false;
  result.EmbeddedTexture.assign(bytes.begin(), bytes.end());
  result.EmbeddedTextureEnding = ending;
  return true;
}

// ---- the mesh

// Where a primitive's triangles went the first time a node drew it, so that
// they are made once however many nodes draw it: Faces[First .. First + Count),
// placed at VertexStart and turned round if Mirrored.
struct TPrimitiveFaces {
  size_t First = 0;
  size_t Count = 0;
  uint16_t VertexStart = 0;
  bool Mirrored = false;
};

struct TGltfReading {
  std::vector<TVec3> Vertices;
  std::vector<TVec3> TexVertices;
  // in the mesh's own form: every index is checked below its count when it is
  // made (texture corners without coordinates kNoTexCorner)
  std::vector<TFace> Faces;
  std::vector<TFace> TexFaces;
  // where an accessor's elements went: positions by accessor and node,
  // texture coordinates by accessor and transform
  std::map<std::pair<int, int>, int32_t> VertexStart;
  std::map<std::pair<int, std::array<double, 5>>, int32_t> TexVertexStart;
  std::map<std::pair<size_t, size_t>, TPrimitiveFaces> Triangles;  // by mesh and primitive
  bool SharedTexVertex = false;  // some corner has no texture coordinates
};

bool IsFinite(const TVec3& p) { return std::isfinite(p.x) & std::isfinite(p.y) & std::isfinite(p.z); }

// Refuses the first of points[first ..] with a coordinate that is not finite,
// numbered from 1 in `points`. The loops that fill the tables only note that
// there is one.
void RefuseNotFinite(const std::vector<TVec3>& points, size_t first, const char* what) {
  for (size_t i = first; i < points.size(); ++i)
    if (!IsFinite(points[i]))
      throw TFormatError(std::string(what) + " " + std::to_string(i + 1) +
                         " has a coordinate that is not a finite number");
}

TElements Positions(const tinygltf::Model& model, int index, const std::string& user) {
  return Elements(model, index, user + " POSITION", TINYGLTF_TYPE_VEC3, kAttributeComponents, "a list of 3D vectors");
}

// Where the accessor's positions, placed by the instance, start in the mesh.
int32_t AddPositions(const TElements& positions, int index, const TInstance& instance, TGltfReading& r) {
  const std::pair key{index, instance.Node};
  if (const auto known = r.VertexStart.find(key); known != r.VertexStart.end()) return known->second;
  CheckMeshCounts(static_cast<int64_t>(r.Vertices.size() + positions.Count), 0, 0);
  const auto start = static_cast<int32_t>(r.Vertices.size());
  const TMatrix& m = instance.World;
  // glTF's y is the editor's z; 0 - z keeps a zero positive
  bool finite;
  if (m == kIdentity) {
    finite = AppendAttributes<3>(positions, r.Vertices, [](const std::array<float, 3>& p) {
      return TVec3{p[0], 0 - p[2], p[1]};
    });
  } else {
    finite = AppendAttributes<3>(positions, r.Vertices, [&m](const std::array<float, 3>& p) {
      const double x = p[0], y = p[1], z = p[2];
      const double wx = m[0] * x + m[4] * y + m[8] * z + m[12];
      const double wy = m[1] * x + m[5] * y + m[9] * z + m[13];
      const double wz = m[2] * x + m[6] * y + m[10] * z + m[14];
      return TVec3{static_cast<float>(wx), static_cast<float>(0 - wz), static_cast<float>(wy)};
    });
  }
  if (!finite) RefuseNotFinite(r.Vertices, static_cast<size_t>(start), "Vertex");
  r.VertexStart[key] = start;
  return start;
}

int32_t AddTexVertices(const tinygltf::Model& model, int index, const std::string& name, const std::string& set,
                       size_t vertexCount, const TTexMapping& mapping, TGltfReading& r) {
  const TElements texture =
      Elements(model, index, name + " " + set, TINYGLTF_TYPE_VEC2, kAttributeComponents, "a list of 2D vectors");
  if (texture.Count != vertexCount)
    throw TFormatError(name + " has " +
                       Counted(static_cast<int64_t>(vertexCount), "position", "positions") + " but " +
                       Counted(static_cast<int64_t>(texture.Count), "texture coordinate", "texture coordinates"));
  const std::pair key{index, mapping.Transform};
  if (const auto known = r.TexVertexStart.find(key); known != r.TexVertexStart.end()) return known->second;
  CheckMeshCounts(0, 0, static_cast<int64_t>(r.TexVertices.size() + texture.Count));
  const auto start = static_cast<int32_t>(r.TexVertices.size());
  // named copies, not structured bindings: clang 14 (the fuzz build) lets no lambda capture those
  const double offsetU = mapping.Transform[0], offsetV = mapping.Transform[1], rotation = mapping.Transform[2];
  const double scaleU = mapping.Transform[3], scaleV = mapping.Transform[4];
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  // glTF's v runs down the image, the editor's up from its bottom row (1 - v
  // is finite exactly when v is)
  bool finite;
  if (mapping.Identity()) {
    finite = AppendAttributes<2>(texture, r.TexVertices, [](const std::array<float, 2>& t) {
      return TVec3{t[0], 1 - t[1], 0};
    });
  } else {
    finite = AppendAttributes<2>(texture, r.TexVertices, [=](const std::array<float, 2>& t) {
      // KHR_texture_transform: scaled, turned, then offset
      const double su = scaleU * t[0];
      const double sv = scaleV * t[1];
      const auto u = static_cast<float>(c * su + s * sv + offsetU);
      const auto v = static_cast<float>(-s * su + c * sv + offsetV);
      return TVec3{u, 1 - v, 0};
    });
  }
  if (!finite) RefuseNotFinite(r.TexVertices, static_cast<size_t>(start), "Texture vertex");
  r.TexVertexStart[key] = start;
  return start;
}

// The largest of the indices as stored: one pass the compiler vectorises when
// they are packed.
template <typename T, size_t PackedStride>
uint32_t LargestIndexOf(const TElements& indices) {
  const uint8_t* data = indices.Data;
  const size_t stride = PackedStride != 0 ? PackedStride : indices.Stride;
  T largest = 0;
  for (size_t k = 0; k < indices.Count; ++k) {
    T index;
    std::memcpy(&index, data + k * stride, sizeof index);
    largest = std::max(largest, index);
  }
  return largest;
}

// The corners of an indexed triangle list, known to be below the primitive's
// count of vertices, placed at `vertex` and turned round if `mirrored`.
// Where the texture triangles of a primitive go as its triangles are made:
// each texture corner is its position corner moved by Shift (mod 2^16).
struct TTexCorners {
  std::vector<TFace>* Out = nullptr;  // null: made later, by the caller
  uint16_t Shift = 0;
};

template <typename T>
void ReserveFor(std::vector<T>& table, size_t more) {
  const size_t needed = table.size() + more;
  if (needed > table.capacity()) table.reserve(std::max(needed, 2 * table.capacity()));
}

template <typename T, size_t PackedStride, bool Mirrored>
void AppendListCornersOf(const TElements& indices, uint16_t vertex, std::vector<TFace>& out, TTexCorners tex) {
  const uint8_t* data = indices.Data;
  const size_t stride = PackedStride != 0 ? PackedStride : indices.Stride;
  const size_t count = indices.Count / 3;
  const auto made = [data, stride, vertex](size_t t) {
    const uint8_t* corners = data + 3 * t * stride;
    T a, b, c;
    std::memcpy(&a, corners, sizeof a);
    std::memcpy(Mirrored ? &c : &b, corners + stride, sizeof b);
    std::memcpy(Mirrored ? &b : &c, corners + 2 * stride, sizeof c);
    return TFace{uint16_t(vertex + a), uint16_t(vertex + b), uint16_t(vertex + c)};
  };
  if (!tex.Out) {
    AppendMade(out, count, made);
    return;
  }
  // the texture triangles a block at a time, from the triangles while they
  // are still in the cache
  constexpr size_t kBlock = 4096;  // 24 KiB of triangles
  ReserveFor(out, count);
  ReserveFor(*tex.Out, count);
  for (size_t begin = 0; begin < count; begin += kBlock) {
    const size_t end = std::min(count, begin + kBlock);
    const size_t first = out.size();
    out.insert(out.end(), TMadeIterator(begin, made), TMadeIterator(end, made));
    const TFace* faces = out.data() + first;
    const uint16_t shift = tex.Shift;
    AppendMade(*tex.Out, end - begin, [faces, shift](size_t t) {
      const TFace face = faces[t];
      return TFace{uint16_t(face.a + shift), uint16_t(face.b + shift), uint16_t(face.c + shift)};
    });
  }
}

template <typename T, size_t PackedStride>
void AppendListCornersOf(const TElements& indices, uint16_t vertex, bool mirrored, std::vector<TFace>& out,
                         TTexCorners tex) {
  if (mirrored)
    AppendListCornersOf<T, PackedStride, true>(indices, vertex, out, tex);
  else
    AppendListCornersOf<T, PackedStride, false>(indices, vertex, out, tex);
}

// An indexed triangle list: the corners are checked against vertexCount in one
// pass first, and the first out of range, in order, is the one refused.
template <typename T, typename TRefuse>
void AppendListCorners(const TElements& indices, size_t vertexCount, const TRefuse& refuseFirst, uint16_t vertex,
                       bool mirrored, std::vector<TFace>& out, TTexCorners tex) {
  const bool packed = indices.Stride == sizeof(T);
  const uint32_t largest = packed ? LargestIndexOf<T, sizeof(T)>(indices) : LargestIndexOf<T, 0>(indices);
  if (largest >= vertexCount) refuseFirst();
  if (packed)
    AppendListCornersOf<T, sizeof(T)>(indices, vertex, mirrored, out, tex);
  else
    AppendListCornersOf<T, 0>(indices, vertex, mirrored, out, tex);
}

// The primitive's triangles in order: a list three corners at a time; a strip
// (v_i, v_i+1, v_i+2) with the last two swapped on odd i, so all face one way;
// a fan (v_i+1, v_i+2, v_0). A strip's or fan's triangle with a corner twice is
// left out: such triangles only join strips. They are added to `out` placed at
// `vertex`, the start of the primitive's vertices in the mesh, and turned round
// if `mirrored`; the primitive's vertices are counted before, so that a corner,
// below their count, fits 16 bits when placed. An indexed list adds its texture
// triangles to tex.Out as well, if given; the other forms leave them to the
// caller.
void Triangulate(const tinygltf::Model& model, const tinygltf::Primitive& primitive, const std::string& name,
                 size_t vertexCount, uint16_t vertex, bool mirrored, std::vector<TFace>& out, TTexCorners tex) {
  TElements indices;
  if (primitive.indices != -1) {
    indices = Elements(model, primitive.indices, name + " indices", TINYGLTF_TYPE_SCALAR,
                       {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                       "a list of unsigned integers");
  }
  const bool list = primitive.mode == TINYGLTF_MODE_TRIANGLES;
  const size_t cornerCount = primitive.indices != -1 ? indices.Count : vertexCount;
  if (list && cornerCount % 3 != 0)
    throw TFormatError(name + " has " + Counted(static_cast<int64_t>(cornerCount), "corner", "corners") +
                       ", which is not a whole number of triangles");
  if (list) CheckMeshCounts(0, static_cast<int64_t>(cornerCount / 3), 0);
  // an index accessor without a buffer view is all zeros: every strip or fan
  // triangle of it has a corner twice
  if (!list && primitive.indices != -1 && !indices.Data) return;
  const auto corner = [&](size_t k) -> uint16_t {
    uint64_t index = k;
    if (primitive.indices != -1) {
      switch (indices.ComponentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: index = indices.Component<uint8_t>(k, 0); break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: index = indices.Component<uint16_t>(k, 0); break;
        default: index = indices.Component<uint32_t>(k, 0);
      }
    }
    if (index >= vertexCount)
      throw TFormatError(name + " refers to vertex " + std::to_string(index) + ", but it has " +
                         Counted(static_cast<int64_t>(vertexCount), "vertex", "vertices"));
    return static_cast<uint16_t>(index);
  };
  const auto placed = [vertex, mirrored](uint16_t a, uint16_t b, uint16_t c) {
    return mirrored ? TFace{uint16_t(vertex + a), uint16_t(vertex + c), uint16_t(vertex + b)}
                    : TFace{uint16_t(vertex + a), uint16_t(vertex + b), uint16_t(vertex + c)};
  };

  if (list && primitive.indices != -1 && indices.Data) {
    const auto refuseFirst = [&] {
      for (size_t k = 0; k < cornerCount; ++k) corner(k);
    };
    switch (indices.ComponentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return AppendListCorners<uint8_t>(indices, vertexCount, refuseFirst, vertex, mirrored, out, tex);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return AppendListCorners<uint16_t>(indices, vertexCount, refuseFirst, vertex, mirrored, out, tex);
      default: return AppendListCorners<uint32_t>(indices, vertexCount, refuseFirst, vertex, mirrored, out, tex);
    }
  }
  if (list) {
    // every corner is checked before a triangle is made
    for (size_t k = 0; k < cornerCount; ++k) corner(k);
    AppendMade(out, cornerCount / 3, [&](size_t t) { return placed(corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)); });
    return;
  }
  const bool strip = primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP;
  const uint16_t start = cornerCount >= 3 ? corner(0) : 0;
  for (size_t i = 0; i + 2 < cornerCount; ++i) {
    const uint16_t a = corner(i), b = corner(i + 1), c = corner(i + 2);
    const TFace triangle = strip ? (i % 2 == 0 ? TFace{a, b, c} : TFace{a, c, b}) : TFace{b, c, start};
    if (triangle.a != triangle.b && triangle.b != triangle.c && triangle.a != triangle.c)
      out.push_back(placed(triangle.a, triangle.b, triangle.c));
  }
}

void AddPrimitive(const tinygltf::Model& model, const TInstance& instance, size_t p, const std::string& name,
                  TGltfReading& r) {
  const tinygltf::Primitive& primitive = model.meshes[instance.Mesh].primitives[p];
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) throw TFormatError(name + " has no POSITION");
  const TElements positions = Positions(model, position->second, name);
  const int32_t vertexStart = AddPositions(positions, position->second, instance, r);
  const TTexMapping mapping = TexMapping(model, primitive.material);
  const std::string set = "TEXCOORD_" + std::to_string(mapping.Set);
  const auto texcoord = primitive.attributes.find(set);
  const int32_t texStart = texcoord == primitive.attributes.end()
                               ? kNoTexVertex
                               : AddTexVertices(model, texcoord->second, name, set, positions.Count, mapping, r);

  // the starts and corners are below counts of at most 65535, checked before
  const auto vertex = static_cast<uint16_t>(vertexStart);
  const bool mirrored = Mirrors(instance.World);
  const size_t first = r.Faces.size();
  const auto cached = r.Triangles.find({instance.Mesh, p});
  if (cached == r.Triangles.end()) {
    TTexCorners tex;
    if (texStart != kNoTexVertex) tex = {&r.TexFaces, static_cast<uint16_t>(texStart - vertexStart)};
    Triangulate(model, primitive, name, positions.Count, vertex, mirrored, r.Faces, tex);
    CheckMeshCounts(0, static_cast<int64_t>(r.Faces.size()), 0);
    r.Triangles[{instance.Mesh, p}] = {first, r.Faces.size() - first, vertex, mirrored};
  } else {
    const TPrimitiveFaces known = cached->second;
    CheckMeshCounts(0, static_cast<int64_t>(first + known.Count), 0);
    r.Faces.resize(first + known.Count);
    for (size_t t = 0; t < known.Count; ++t) {
      const TFace placed = r.Faces[known.First + t];
      // the primitive's own corners again, in their stored order
      const uint16_t a = uint16_t(placed.a - known.VertexStart);
      const uint16_t b = uint16_t((known.Mirrored ? placed.c : placed.b) - known.VertexStart);
      const uint16_t c = uint16_t((known.Mirrored ? placed.b : placed.c) - known.VertexStart);
      r.Faces[first + t] = {uint16_t(vertex + a), uint16_t(vertex + (mirrored ? c : b)),
                            uint16_t(vertex + (mirrored ? b : c))};
    }
  }
  // a texture corner is the position corner's, in the primitive's texture
  // coordinates; those that Triangulate has not made yet
  const size_t texFirst = r.TexFaces.size();
  if (texStart == kNoTexVertex) {
    r.TexFaces.resize(r.Faces.size(), TFace{kNoTexCorner, kNoTexCorner, kNoTexCorner});
    r.SharedTexVertex = true;
  } else if (texFirst < r.Faces.size()) {
    // the same corners moved from the vertices' start to the texture vertices' (mod 2^16)
    const auto shift = static_cast<uint16_t>(texStart - vertexStart);
    const TFace* faces = r.Faces.data() + texFirst;
    AppendMade(r.TexFaces, r.Faces.size() - texFirst, [faces, shift](size_t t) {
      const TFace face = faces[t];
      return TFace{uint16_t(face.a + shift), uint16_t(face.b + shift), uint16_t(face.c + shift)};
    });
  }
}

}  // namespace

TImportedMesh ParseGltfMesh(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed) {
  const tinygltf::Model model = Load(bytes, readNamed);
  TGltfReading r;
  TImportedMesh result;
  bool textured = false;
  for (const TInstance& instance : Instances(model)) {
    const std::vector<tinygltf::Primitive>& primitives = model.meshes[instance.Mesh].primitives;
    for (size_t p = 0; p < primitives.size(); ++p) {
      const tinygltf::Primitive& primitive = primitives[p];
      const std::string name = "meshes[" + std::to_string(instance.Mesh) + "].primitives[" + std::to_string(p) + "]";
      switch (primitive.mode) {
        case TINYGLTF_MODE_POINTS:
        case TINYGLTF_MODE_LINE:
        case TINYGLTF_MODE_LINE_LOOP:
        case TINYGLTF_MODE_LINE_STRIP: continue;
        case TINYGLTF_MODE_TRIANGLES:
        case TINYGLTF_MODE_TRIANGLE_STRIP:
        case TINYGLTF_MODE_TRIANGLE_FAN: break;
        default: throw TFormatError(name + " has the unknown mode " + std::to_string(primitive.mode));
      }
      AddPrimitive(model, instance, p, name, r);
      textured = textured || TakeTexture(model, primitive.material, result);
    }
  }
  if (r.Faces.empty()) throw TFormatError(kNoTrianglesText);
  result.Mesh = AssembleMesh(std::move(r.Vertices), std::move(r.TexVertices), std::move(r.Faces),
                             std::move(r.TexFaces), r.SharedTexVertex);
  return result;
}

TImportedMesh ReadGltfMeshFile(const std::string& path) {
  TImportedMesh result = ParseGltfMesh(ReadWholeFile(path), FilesBeside(path));
  // With no texture the name stays empty, so callers can still tell that there is none.
  if (!result.TextureName.empty()) result.TextureName = PathBeside(path, result.TextureName);
  return result;
}
