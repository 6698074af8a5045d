/*
 * Decodes one skinned mesh from a GLB file and works out where its vertices stand at a moment of
 * an animation. The constructor of TPlayer does the lasting work: it parses the container, then
 * stores rest transforms, parent links, vertex data and inverse bind matrices. Pose starts from a
 * copy of the rest transforms, overwrites what the animation's channels target, chains the results
 * into world matrices and blends the positions with them. Malformed input ends in an exception,
 * from the checks here or from the JSON library. Pose is const but fills a cache of decoded
 * accessors, so calls on one player must not overlap between threads.
 */
#pragma once
// A small glTF 2.0 player written from the format's own rules, for checking what
// a viewer shows: it reads a .glb (header, JSON and BIN chunks), reads accessors,
// samples LINEAR animation channels (slerp for rotations, the shorter way), builds
// node world matrices from translation, rotation and scale (or a matrix), and
// skins the mesh's positions with JOINTS_0 / WEIGHTS_0 and the inverse bind
// matrices. Everything in double. It shares no code with the exporter.
//
// It can also play a file as an importer that turns each channel into key frames
// of its own does (TImporter): keys at frames of a frame rate, a key closer than
// 0.01 frame to the one kept before merged into it (which then keeps its own value,
// or takes the later one's), and rotations blended component by component and
// then normalised. That is how Blender's importer and its curves treat them: a
// quaternion's four components become four curves, interpolated linearly, and the
// pose normalises the quaternion before it turns the bone.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace gltf_eval {

using TMat4 = std::array<double, 16>;  // column-major, as glTF stores it

inline TMat4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Element (row, c) sits at c * 4 + row. The product applies b first and a second, so a parent's
// matrix goes on the left of its child's.
inline TMat4 Multiply(const TMat4& a, const TMat4& b) {
  TMat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

// Takes p as a point with a fourth coordinate of 1, which is why m[12] to m[14] are added whole.
// The bottom row is ignored, so m has to be affine.
inline std::array<double, 3> Apply(const TMat4& m, const std::array<double, 3>& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// Puts the value together byte by byte, so neither alignment nor the machine's byte order matters:
// 67 6C 54 46 gives 0x46546C67. The caller makes sure that four bytes are there.
inline uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct TGlb {
  nlohmann::json Json;
  std::string JsonText;
  std::vector<uint8_t> Bin;
};

inline TGlb ReadGlb(std::span<const uint8_t> bytes) {
  // 20 bytes are the 12 of the file header and the 8 of the first chunk's header. The size is
  // tested first, because the U32 calls after it read without a check of their own.
  if (bytes.size() < 20 || U32(bytes, 0) != 0x46546C67 || U32(bytes, 4) != 2 || U32(bytes, 8) != bytes.size())
    throw std::runtime_error("bad GLB header");
  TGlb glb;
  const uint32_t jsonLength = U32(bytes, 12);
  if (U32(bytes, 16) != 0x4E4F534A || 20 + size_t(jsonLength) > bytes.size()) throw std::runtime_error("bad JSON chunk");
  // The length includes the blanks that pad the chunk, and the parser skips them as white space.
  glb.JsonText.assign(reinterpret_cast<const char*>(bytes.data() + 20), jsonLength);
  glb.Json = nlohmann::json::parse(glb.JsonText);
  const size_t binAt = 20 + size_t(jsonLength);
  // The BIN chunk is optional. Without it Bin stays empty, and an accessor with elements then
  // fails the bounds check in ReadAccessor. When present it must end exactly where the file ends,
  // so a third chunk is refused.
  if (binAt < bytes.size()) {
    const uint32_t binLength = U32(bytes, binAt);
    if (U32(bytes, binAt + 4) != 0x004E4942 || binAt + 8 + binLength != bytes.size())
      throw std::runtime_error("bad BIN chunk");
    glb.Bin.assign(bytes.begin() + long(binAt + 8), bytes.end());
  }
  return glb;
}

inline int Components(const std::string& type) {
  if (type == "SCALAR") return 1;
  if (type == "VEC2") return 2;
  if (type == "VEC3") return 3;
  if (type == "VEC4") return 4;
  if (type == "MAT4") return 16;
  throw std::runtime_error("unexpected accessor type " + type);
}

// every component of accessor `index` as a double, element after element
inline std::vector<double> ReadAccessor(const TGlb& glb, size_t index) {
  const auto& accessor = glb.Json.at("accessors").at(index);
  const auto& view = glb.Json.at("bufferViews").at(accessor.at("bufferView").get<size_t>());
  const size_t count = accessor.at("count").get<size_t>();
  const int components = Components(accessor.at("type").get<std::string>());
  const int type = accessor.at("componentType").get<int>();
  // 5126 is read as a float, 5125 and 5123 as unsigned integers of four and two bytes, and other
  // types as one unsigned byte. Integers come back as stored, without normalisation.
  const size_t size = type == 5126 || type == 5125 ? 4 : type == 5123 ? 2 : 1;
  // Without a byteStride the elements are packed: a VEC3 of floats steps by 12 bytes.
  const size_t stride = view.value("byteStride", size * components);
  const size_t start = view.value("byteOffset", size_t(0)) + accessor.value("byteOffset", size_t(0));
  // The last element needs its own bytes but not a full stride: three float VEC3 at stride 16 take
  // 2 * 16 + 12 = 44 bytes, not 48. The test of count keeps count - 1 from wrapping at zero; an
  // empty accessor gives an empty vector.
  if (count > 0 && start + stride * (count - 1) + size * components > glb.Bin.size())
    throw std::runtime_error("accessor beyond the buffer");
  std::vector<double> out;
  out.reserve(count * components);
  for (size_t e = 0; e < count; ++e)
    for (int c = 0; c < components; ++c) {
      // The values are copied out with memcpy because p need not be aligned for their type. The
      // copy keeps the byte order, so this relies on a little-endian machine.
      const uint8_t* p = glb.Bin.data() + start + e * stride + c * size;
      if (type == 5126) {
        float f;
        std::memcpy(&f, p, 4);
        out.push_back(f);
      } else if (type == 5125) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        out.push_back(u);
      } else if (type == 5123) {
        uint16_t u;
        std::memcpy(&u, p, 2);
        out.push_back(u);
      } else {
        out.push_back(*p);
      }
    }
  return out;
}

// The defaults are the ones glTF gives a node that leaves a property out, so the constructor fills
// in just what the file has.
struct TTrs {
  std::array<double, 3> T{0, 0, 0};
  std::array<double, 4> R{0, 0, 0, 1};  // x y z w
  std::array<double, 3> S{1, 1, 1};
  bool HasMatrix = false;
  TMat4 Matrix = Identity();
};

// Builds translation * rotation * scale, and R must be a unit quaternion. A quarter turn about z,
// R = (0, 0, 0.7071, 0.7071), makes the first column (0, 1, 0): x turns to y. A node with a matrix
// returns it as it is, so T, R and S have no effect there.
inline TMat4 Compose(const TTrs& trs) {
  if (trs.HasMatrix) return trs.Matrix;
  const auto [x, y, z, w] = trs.R;
  TMat4 m = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
             2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
             2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
             trs.T[0],                trs.T[1],                trs.T[2],                1};
  // Scaling the three axis columns makes the scale act before the rotation and leaves the
  // translation column alone.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c * 4 + r] *= trs.S[c];
  return m;
}

inline std::array<double, 4> Slerp(std::array<double, 4> a, std::array<double, 4> b, double s) {
  double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // q and -q are the same rotation, so negating b picks the shorter way: a dot of -0.5 becomes
  // 0.5, and the arc between the quaternions shrinks from 120 to 60 degrees.
  if (dot < 0) {
    for (double& v : b) v = -v;
    dot = -dot;
  }
  std::array<double, 4> r;
  // Near 1 the sine of the angle goes to zero and would spoil the division, and rounding can lift
  // the dot above 1, where acos gives NaN. A straight blend is close enough over so small an arc.
  if (dot > 0.9999999) {
    for (int i = 0; i < 4; ++i) r[i] = a[i] + (b[i] - a[i]) * s;
  } else {
    const double angle = std::acos(dot);
    const double wa = std::sin((1 - s) * angle) / std::sin(angle), wb = std::sin(s * angle) / std::sin(angle);
    for (int i = 0; i < 4; ++i) r[i] = wa * a[i] + wb * b[i];
  }
  const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
  for (double& v : r) v /= n;
  return r;
}

// The defaults switch both deviations off, so a default TImporter plays the file by glTF's own
// rules. MergedKeepsLater matters only with Fps above 0.
struct TImporter {
  bool Componentwise = false;  // rotations: linear per component, then normalised
  double Fps = 0;              // above 0: keys closer than 0.01 frame are merged
  bool MergedKeepsLater = false;  // a merged key takes the later key's value
};

class TPlayer {
 public:
  explicit TPlayer(std::span<const uint8_t> bytes) : glb_(ReadGlb(bytes)) {
    const auto& nodes = glb_.Json.at("nodes");
    rest_.resize(nodes.size());
    // -1 marks a root; worldOf in Pose stops climbing there.
    parent_.assign(nodes.size(), -1);
    for (size_t n = 0; n < nodes.size(); ++n) {
      const auto& node = nodes[n];
      TTrs& trs = rest_[n];
      if (node.contains("translation")) trs.T = node["translation"].get<std::array<double, 3>>();
      if (node.contains("rotation")) trs.R = node["rotation"].get<std::array<double, 4>>();
      if (node.contains("scale")) trs.S = node["scale"].get<std::array<double, 3>>();
      if (node.contains("matrix")) {
        trs.HasMatrix = true;
        trs.Matrix = node["matrix"].get<TMat4>();
      }
      for (const auto& child : node.value("children", nlohmann::json::array())) {
        // at() refuses a child index beyond the nodes, which also covers the plain [] below. One
        // parent per node is what lets parent_ hold a single number.
        if (parent_.at(child.get<size_t>()) != -1) throw std::runtime_error("a node with two parents");
        parent_[child.get<size_t>()] = int(n);
      }
    }
    // the skinned mesh: the first node with a mesh and a skin
    for (size_t n = 0; n < nodes.size(); ++n)
      if (nodes[n].contains("mesh") && nodes[n].contains("skin")) {
        meshNode_ = int(n);
        break;
      }
    if (meshNode_ < 0) throw std::runtime_error("no skinned mesh");
    const auto& primitive =
        glb_.Json.at("meshes").at(nodes[meshNode_]["mesh"].get<size_t>()).at("primitives").at(0);
    // The attributes and indices read here are all required: at() throws when one is absent, even
    // where glTF leaves it optional. Further primitives of the mesh are not read.
    const auto& attributes = primitive.at("attributes");
    positions_ = ReadAccessor(glb_, attributes.at("POSITION").get<size_t>());
    joints_ = ReadAccessor(glb_, attributes.at("JOINTS_0").get<size_t>());
    weights_ = ReadAccessor(glb_, attributes.at("WEIGHTS_0").get<size_t>());
    Indices = ReadAccessor(glb_, primitive.at("indices").get<size_t>());
    TexCoords = ReadAccessor(glb_, attributes.at("TEXCOORD_0").get<size_t>());
    const auto& skin = glb_.Json.at("skins").at(nodes[meshNode_]["skin"].get<size_t>());
    // JOINTS_0 values count along this list, not along the nodes, so its order must be kept; ibm_
    // follows the same order.
    for (const auto& j : skin.at("joints")) skinJoints_.push_back(j.get<size_t>());
    const std::vector<double> ibm = ReadAccessor(glb_, skin.at("inverseBindMatrices").get<size_t>());
    for (size_t j = 0; j < skinJoints_.size(); ++j) {
      TMat4 m;
      for (int k = 0; k < 16; ++k) m[k] = ibm.at(j * 16 + k);
      ibm_.push_back(m);
    }
  }

  const TGlb& Glb() const { return glb_; }
  size_t AnimationCount() const { return glb_.Json.value("animations", nlohmann::json::array()).size(); }
  // Needs a below AnimationCount(), since [] on a const JSON value does not check. An animation
  // without a name gives an empty string.
  std::string AnimationName(size_t a) const { return glb_.Json["animations"][a].value("name", ""); }
  size_t VertexCount() const { return positions_.size() / 3; }

  // The skinned positions (glTF axes) at `seconds` of animation `a` (-1: the rest pose).
  std::vector<std::array<double, 3>> Pose(int a, double seconds, const TImporter& importer = {}) const {
    // Properties that no channel targets keep their rest value, because channels write into this
    // copy and rest_ stays untouched for the next call.
    std::vector<TTrs> local = rest_;
    if (a >= 0) {
      const auto& animation = glb_.Json.at("animations").at(size_t(a));
      for (const auto& channel : animation.at("channels")) {
        const auto& sampler = animation.at("samplers").at(channel.at("sampler").get<size_t>());
        if (sampler.value("interpolation", "LINEAR") != "LINEAR") throw std::runtime_error("not LINEAR");
        // the accessors are read once: the checks ask for thousands of poses
        const std::vector<double>& keptInput = Accessor(sampler.at("input").get<size_t>());
        const std::vector<double>& keptOutput = Accessor(sampler.at("output").get<size_t>());
        const std::string path = channel.at("target").at("path").get<std::string>();
        const size_t node = channel.at("target").at("node").get<size_t>();
        // Values per key, found from the sizes: 10 times and 40 numbers give 4, a rotation. The
        // sampler needs at least one key.
        const size_t width = keptOutput.size() / keptInput.size();
        std::vector<double> mergedInput, mergedOutput;
        const std::vector<double>* inputs = &keptInput;
        const std::vector<double>* outputs = &keptOutput;
        if (importer.Fps > 0) {
          // Merging works on copies, as the cached vectors serve later calls that may use another
          // importer setting.
          mergedInput = keptInput;
          mergedOutput = keptOutput;
          std::vector<double>& input = mergedInput;
          std::vector<double>& output = mergedOutput;
          size_t kept = 0;
          for (size_t k = 1; k < input.size(); ++k) {
            // The distance is measured from the key last kept, not from the neighbour. At 100
            // frames a second, keys at 0, 0.00008 and 0.00016 s lie at frames 0, 0.008 and 0.016:
            // the second merges into the first, the third stays. A merged key keeps the earlier
            // time even when it takes the later value.
            if ((input[k] - input[kept]) * importer.Fps < 0.01) {
              if (importer.MergedKeepsLater)
                std::copy_n(output.begin() + long(k * width), width, output.begin() + long(kept * width));
              continue;
            }
            // The kept keys are packed towards the front in place. kept never passes k, so no key
            // is overwritten before it has been read.
            ++kept;
            input[kept] = input[k];
            std::copy_n(output.begin() + long(k * width), width, output.begin() + long(kept * width));
          }
          input.resize(kept + 1);
          output.resize((kept + 1) * width);
          inputs = &mergedInput;
          outputs = &mergedOutput;
        }
        const std::vector<double>& input = *inputs;
        const std::vector<double>& output = *outputs;
        size_t k0 = 0, k1 = 0;
        double s = 0;
        // Outside the keys the first or last value holds. This also leaves the search below a time
        // strictly between the two ends, so k1 is neither the first key nor past the last one.
        if (seconds <= input.front()) {
          k0 = k1 = 0;
        } else if (seconds >= input.back()) {
          k0 = k1 = input.size() - 1;
        } else {
          // the first key past `seconds`
          k1 = size_t(std::upper_bound(input.begin(), input.end(), seconds) - input.begin());
          k0 = k1 - 1;
          // input[k1] lies past the time and input[k0] does not, so the divisor is above zero.
          // With keys at 0, 0.5 and 1, 0.75 s gives k0 = 1, k1 = 2 and s = 0.5.
          s = (seconds - input[k0]) / (input[k1] - input[k0]);
        }
        const auto value = [&](size_t k, size_t i) { return output[k * width + i]; };
        if (path == "rotation" && importer.Componentwise) {
          std::array<double, 4> r;
          // Unlike Slerp this does not flip signs, so keys of opposite sign blend through small
          // values. Halfway between q and -q the sum is zero, which has no direction to normalise
          // and throws below.
          for (int i = 0; i < 4; ++i) r[i] = value(k0, i) + (value(k1, i) - value(k0, i)) * s;
          const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
          if (n == 0) throw std::runtime_error("a rotation blended to nothing");
          for (double& v : r) v /= n;
          local[node].R = r;
        } else if (path == "rotation") {
          local[node].R = Slerp({value(k0, 0), value(k0, 1), value(k0, 2), value(k0, 3)},
                                {value(k1, 0), value(k1, 1), value(k1, 2), value(k1, 3)}, s);
        } else if (path == "translation" || path == "scale") {
          std::array<double, 3>& target = path == "translation" ? local[node].T : local[node].S;
          for (int i = 0; i < 3; ++i) target[i] = value(k0, i) + (value(k1, i) - value(k0, i)) * s;
        } else {
          throw std::runtime_error("unexpected path " + path);
        }
      }
    }
    std::vector<TMat4> world(local.size());
    std::vector<int> done(local.size(), 0);
    // Works out parents before children and keeps each result, so joints that share ancestors do
    // not repeat the work. The lambda receives itself as self in order to recurse. world has its
    // full size beforehand, so the returned references stay valid.
    const auto worldOf = [&](size_t n, auto&& self) -> const TMat4& {
      if (!done[n]) {
        world[n] = parent_[n] < 0 ? Compose(local[n]) : Multiply(self(size_t(parent_[n]), self), Compose(local[n]));
        done[n] = 1;
      }
      return world[n];
    };
    std::vector<TMat4> jointMatrix;
    // The inverse bind matrix takes a vertex from mesh space into the joint's own space, and the
    // joint's world matrix takes it on to its posed place. The mesh node's own transform is left
    // out, as glTF asks for skinned meshes.
    for (size_t j = 0; j < skinJoints_.size(); ++j) jointMatrix.push_back(Multiply(worldOf(skinJoints_[j], worldOf), ibm_[j]));
    std::vector<std::array<double, 3>> out(VertexCount());
    for (size_t v = 0; v < out.size(); ++v) {
      const std::array<double, 3> p{positions_[3 * v], positions_[3 * v + 1], positions_[3 * v + 2]};
      std::array<double, 3> sum{0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const double w = weights_[4 * v + i];
        // An unused slot is skipped before its joint number is looked up. The weights are used as
        // stored, so they should be floats that add up to 1.
        if (w == 0) continue;
        const auto q = Apply(jointMatrix.at(size_t(joints_[4 * v + i])), p);
        for (int c = 0; c < 3; ++c) sum[c] += w * q[c];
      }
      out[v] = sum;
    }
    return out;
  }

  // Filled by the constructor, three indices a triangle and two coordinates a vertex. A double
  // holds a 32-bit index exactly.
  std::vector<double> Indices, TexCoords;

 private:
  TGlb glb_;
  // rest_ and parent_ are indexed by node number, skinJoints_ and ibm_ by joint number in the
  // skin.
  std::vector<TTrs> rest_;
  std::vector<int> parent_;
  int meshNode_ = -1;
  std::vector<double> positions_, joints_, weights_;
  std::vector<size_t> skinJoints_;
  std::vector<TMat4> ibm_;
  mutable std::map<size_t, std::vector<double>> accessors_;

  // Decodes an accessor on first use and returns the stored copy afterwards. Pose holds two of
  // these references at once, which works because inserting into a std::map does not move the
  // entries already there.
  const std::vector<double>& Accessor(size_t index) const {
    auto it = accessors_.find(index);
    if (it == accessors_.end()) it = accessors_.emplace(index, ReadAccessor(glb_, index)).first;
    return it->second;
  }
};

}  // namespace gltf_eval
