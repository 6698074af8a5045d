#include "files/GltfExport.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "files/GlbWriter.h"
#include "files/GltfSampling.h"
#include "model/Latin1.h"
#include "platform/Errors.h"
#include "rig/TagSampling.h"

namespace {

TVec3 ToGltf(const TVec3& p) { return {p.x, p.z, -p.y}; }

bool Finite(const TVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// ---- quaternions (x, y, z, w), double until written

struct TQuat {
  double x = 0, y = 0, z = 0, w = 1;
};

TQuat operator*(const TQuat& a, const TQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// a turn by `angle` about glTF axis X (0), Y (1) or Z (2)
TQuat AxisTurn(int axis, double angle) {
  TQuat q;
  const double s = std::sin(angle / 2);
  q.w = std::cos(angle / 2);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

// the glTF axis of the node for angle k (0: A1, 1: A2, 2: A3)
constexpr int kAxisOfAngle[3] = {0, 2, 1};
// outer to inner: Y by A3, Z by A2, X by A1
constexpr int kAngleOuterToInner[3] = {2, 1, 0};

struct TVec3d {
  double x = 0, y = 0, z = 0;
};

TVec3d Rotate(const TQuat& q, const TVec3d& v) {
  const TQuat p{v.x, v.y, v.z, 0};
  const TQuat c{-q.x, -q.y, -q.z, q.w};
  const TQuat r = q * p * c;
  return {r.x, r.y, r.z};
}

// ---- the binary chunk: its views laid out first, filled once the JSON is written

struct TView {
  size_t Offset, Size;
  int Target;
};

struct TAccessor {
  size_t View;
  int ComponentType;  // 5121 ubyte, 5123 ushort, 5125 uint, 5126 float
  size_t Count;
  const char* Type;
  std::vector<double> Min, Max;  // empty: not written
};

class TBinLayout {
 public:
  // a view of `size` bytes at a 4-byte boundary; returns its index
  size_t View(size_t size, int target) {
    const size_t offset = (bytes_ + 3) & ~size_t(3);
    views_.push_back({offset, size, target});
    bytes_ = offset + size;
    return views_.size() - 1;
  }
  // a view of bytes held until the chunk is filled
  size_t Held(std::span<const uint8_t> data, int target) {
    const size_t view = View(data.size(), target);
    held_.emplace_back(view, data);
    return view;
  }
  // an accessor of values held until the chunk is filled, with bounds when asked
  template <typename T>
  size_t Accessor(const std::vector<T>& values, int componentType, int components, const char* type, int target,
                  bool bounds) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T));
    TAccessor accessor{Held(bytes, target), componentType, values.size() / components, type, {}, {}};
    if (bounds) {
      accessor.Min.assign(components, INFINITY);
      accessor.Max.assign(components, -INFINITY);
      for (size_t i = 0; i < values.size(); ++i) {
        const double v = double(values[i]);
        accessor.Min[i % components] = std::min(accessor.Min[i % components], v);
        accessor.Max[i % components] = std::max(accessor.Max[i % components], v);
      }
    }
    return Add(std::move(accessor));
  }
  size_t Add(TAccessor accessor) {
    accessors_.push_back(std::move(accessor));
    return accessors_.size() - 1;
  }
  size_t Bytes() const { return bytes_; }
  const std::vector<TView>& Views() const { return views_; }
  const std::vector<TAccessor>& Accessors() const { return accessors_; }
  // copies the held bytes into the chunk
  void FillHeld(std::span<uint8_t> bin) const {
    for (const auto& [view, data] : held_) std::copy(data.begin(), data.end(), bin.begin() + long(views_[view].Offset));
  }

 private:
  size_t bytes_ = 0;
  std::vector<TView> views_;
  std::vector<TAccessor> accessors_;
  std::vector<std::pair<size_t, std::span<const uint8_t>>> held_;
};

void PutFloats(std::span<uint8_t> bin, size_t at, std::initializer_list<float> values) {
  for (const float v : values) {
    std::memcpy(bin.data() + at, &v, 4);
    at += 4;
  }
}

// ---- the joints

struct TTrieNode {
  uint32_t Parent;  // trie node, or UINT32_MAX under the root joint
  uint16_t Bone;
  uint32_t Depth;   // glTF nodes from the root joint down to this one's joint, the root joint counted
  std::vector<uint32_t> Children;
};

struct TJoints {
  std::vector<TTrieNode> Nodes;
  std::vector<uint32_t> OfVertex;  // per mesh vertex: trie node + 1, 0 for the root joint
};

// The link sequences of every mesh vertex, read from the last bone to the first,
// as a trie. Bones whose start vertex is outside the skeleton turn nothing and are
// left out; a link outside the mesh is skipped.
TJoints BuildTrie(const SkinnedMesh& model, std::span<const uint16_t> order,
                  const std::vector<uint8_t>& nodesPerBone) {
  const size_t vertexCount = std::min<size_t>(model.VertexCount, model.Vertices.size());
  const size_t boneCount = std::min<size_t>(model.BoneCount, model.Bones.size());
  const size_t skelCount = std::min<size_t>(model.SkelVertexCount, model.SkelVertices.size());
  std::vector<std::vector<uint16_t>> sequences(vertexCount);
  for (const uint16_t bone : order) {
    if (bone >= boneCount || model.Bones[bone].StartVertex >= skelCount) continue;
    for (const uint16_t v : model.Bones[bone].Links(model.LinkPool))
      if (v < vertexCount) sequences[v].push_back(bone);
  }
  TJoints joints;
  joints.OfVertex.assign(vertexCount, 0);
  std::unordered_map<uint64_t, uint32_t> child;  // (parent + 1) << 16 | bone -> node
  for (size_t v = 0; v < vertexCount; ++v) {
    uint32_t at = UINT32_MAX;
    uint32_t depth = 1;
    for (auto it = sequences[v].rbegin(); it != sequences[v].rend(); ++it) {
      depth += nodesPerBone[*it];
      const uint64_t key = (uint64_t(at + 1) << 16) | *it;
      const auto found = child.find(key);
      if (found != child.end()) {
        at = found->second;
        continue;
      }
      const auto node = static_cast<uint32_t>(joints.Nodes.size());
      joints.Nodes.push_back({at, *it, depth, {}});
      if (at != UINT32_MAX) joints.Nodes[at].Children.push_back(node);
      child.emplace(key, node);
      at = node;
      if (joints.Nodes.size() + 1 > size_t(kMaxGltfJoints))
        throw TFormatError("The skeleton needs more than 65536 glTF joints.");
    }
    joints.OfVertex[v] = at + 1;
  }
  return joints;
}

// ---- the document

void WriteBuffers(TJsonWriter& json, const TBinLayout& bin) {
  json.Key("accessors");
  json.BeginArray();
  for (const TAccessor& a : bin.Accessors()) {
    json.BeginObject();
    json.Key("bufferView");
    json.Integer(int64_t(a.View));
    json.Key("componentType");
    json.Integer(a.ComponentType);
    json.Key("count");
    json.Integer(int64_t(a.Count));
    json.Key("type");
    json.String(a.Type);
    if (!a.Min.empty()) {
      json.Key("min");
      json.BeginArray();
      for (const double v : a.Min) json.Number(v);
      json.EndArray();
      json.Key("max");
      json.BeginArray();
      for (const double v : a.Max) json.Number(v);
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("bufferViews");
  json.BeginArray();
  for (const TView& view : bin.Views()) {
    json.BeginObject();
    json.Key("buffer");
    json.Integer(0);
    json.Key("byteOffset");
    json.Integer(int64_t(view.Offset));
    json.Key("byteLength");
    json.Integer(int64_t(view.Size));
    if (view.Target) {
      json.Key("target");
      json.Integer(view.Target);
    }
    json.EndObject();
  }
  json.EndArray();
  json.Key("buffers");
  json.BeginArray();
  json.BeginObject();
  json.Key("byteLength");
  json.Integer(int64_t(bin.Bytes()));
  json.EndObject();
  json.EndArray();
}

void WriteVec3(TJsonWriter& json, const TVec3d& v) {
  json.BeginArray();
  json.Number(static_cast<float>(v.x));
  json.Number(static_cast<float>(v.y));
  json.Number(static_cast<float>(v.z));
  json.EndArray();
}

// The characters of a translation's three numbers as the JSON writes them.
uint64_t TranslationText(const TVec3d& v) {
  uint64_t length = 0;
  for (const double c : {v.x, v.y, v.z}) {
    float f = static_cast<float>(c);
    if (f == 0) f = 0;  // -0 as 0
    char buffer[32];
    length += uint64_t(std::to_chars(buffer, buffer + sizeof buffer, f).ptr - buffer);
  }
  return length;
}

// Digits of n in decimal.
uint64_t Digits(uint64_t n) {
  uint64_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// "5.1 GB", "43.2 MB": decimal units, one decimal, the same in every locale.
std::string SizeText(uint64_t bytes) {
  const bool giga = bytes >= 999'950'000;
  const uint64_t unit = giga ? 100'000'000 : 100'000;
  const uint64_t tenths = (bytes + unit / 2) / unit;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (giga ? " GB" : " MB");
}

}  // namespace

std::string GltfExtensionRule(const std::string& chosen) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (chosen.size() >= 4) {
    std::string end = chosen.substr(chosen.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), lower);
    if (end == ".glb") return chosen;
  }
  return chosen + ".glb";
}

namespace {

// The file, or with `estimateOnly` its estimated size there and no file.
std::vector<uint8_t> Build(const TGltfExportInput& input, uint64_t* estimateOnly) {
  if (!input.Anim || !input.Anim->SkinnedModel) throw TFormatError("There is no model to export.");
  if (!(input.PieceDegrees > 0 && input.PieceDegrees < 180))
    throw TFormatError("The largest turn per sample must be above 0 and below 180 degrees.");
  const TAnimData& anim = *input.Anim;
  const SkinnedMesh& model = *anim.SkinnedModel;
  const size_t vertexCount = std::min<size_t>(model.VertexCount, model.Vertices.size());
  const size_t texCount = std::min<size_t>(model.TexVertexCount, model.TexVertices.size());
  const size_t faceCount = std::min({size_t(model.FaceCount), model.Faces.size(), model.TexFaces.size()});
  const size_t boneCount = std::min<size_t>(model.BoneCount, model.Bones.size());

  // ---- the glTF vertices: one per distinct (mesh vertex, texture vertex) pair
  std::unordered_map<uint32_t, uint32_t> pairIndex;
  std::vector<uint32_t> pairs;  // mesh vertex << 16 | texture vertex
  std::vector<uint32_t> indices;
  for (size_t i = 0; i < faceCount; ++i) {
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = model.Faces[i][k], t = model.TexFaces[i][k];
      if (v >= vertexCount || t >= texCount)
        throw TFormatError("Triangle " + std::to_string(i) + " names a vertex outside the mesh.");
      const uint32_t key = uint32_t(v) << 16 | t;
      const auto [it, added] = pairIndex.emplace(key, static_cast<uint32_t>(pairs.size()));
      if (added) pairs.push_back(key);
      indices.push_back(it->second);
    }
  }
  if (pairs.empty()) throw TFormatError("The model has no triangles to export.");
  for (const uint32_t key : pairs) {
    const TVec3& uv = model.TexVertices[key & 0xFFFF];
    if (!Finite(model.Vertices[key >> 16]) || !std::isfinite(uv.x) || !std::isfinite(uv.y))
      throw TFormatError("The mesh has a coordinate that is not a number.");
  }

  // ---- the nodes that turn: an angle some key frame of some tag sets to other than 0
  // (between two key frames at 0 it stays 0), for the bone it lists and, as the
  // window pairs rotations by position between key frames, for the bone the first
  // key frame lists at that position. Bones past BoneAngles take no angles in the
  // window either.
  const size_t posable = std::min(boneCount, model.BoneAngles.size());
  std::vector<uint8_t> turns(boneCount, 0);  // per bone: bit k when angle k+1 turns
  for (int p = 0; p < anim.AnimBodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const std::optional<TTag>& tag = anim.Tag(p, t);
      if (!tag) continue;
      // through a const tag: a tag without key frames gets no entry made
      const TKeyFrame& first = std::as_const(tag->KeyFrames)[0];
      for (int k = 0; k < UsedKeyFrames(*tag); ++k) {
        const TKeyFrame& keyFrame = tag->KeyFrames[k];
        for (size_t j = 0; j < keyFrame.RotationCount(); ++j)
          for (const uint16_t bone : {keyFrame.RotationBones()[j],
                                      j < first.RotationCount() ? first.RotationBones()[j] : uint16_t(UINT16_MAX)}) {
            if (bone >= posable) continue;
            for (int axis = 0; axis < 3; ++axis)
              if (AngleOf(keyFrame.RotationAngles()[j], axis) != 0) turns[bone] |= uint8_t(1 << axis);
          }
      }
    }
  std::vector<uint8_t> nodesPerBone(boneCount, 1);
  for (size_t b = 0; b < boneCount; ++b)
    nodesPerBone[b] = uint8_t(std::max(1, std::popcount(unsigned(turns[b]))));

  const TJoints trie = BuildTrie(model, input.Order, nodesPerBone);
  const auto pivot = [&](uint16_t bone) {
    const TVec3& c = model.SkelVertices[model.Bones[bone].StartVertex];
    if (!Finite(c)) throw TFormatError("The skeleton has a coordinate that is not a number.");
    const TVec3 g = ToGltf(c);
    return TVec3d{g.x, g.y, g.z};
  };
  uint32_t depth = 1;
  for (const TTrieNode& node : trie.Nodes) depth = std::max(depth, node.Depth);
  if (!input.Flat && depth > uint32_t(kMaxGltfNodeDepth))
    throw TFormatError("The skeleton's joints are " + std::to_string(depth) +
                       " nodes deep; common glTF viewers take at most " + std::to_string(kMaxGltfNodeDepth) +
                       ". Export it with --flat for an approximate form.");

  // ---- node numbers: 0 the mesh, 1 the root joint, then the joints' nodes
  struct TNodeOut {
    std::string Name;
    TVec3d Translation;
    bool HasTranslation = false;
    std::vector<uint32_t> Children;
  };
  std::vector<TNodeOut> nodes(2);
  nodes[0].Name = "Model";
  nodes[1].Name = "Root";
  std::vector<uint32_t> jointNodes{1};     // the skin's joints, the root joint first
  std::vector<uint32_t> jointOfTrie;       // per trie node (exact) or per sequence (flat): joint index
  struct TChannelNode {
    uint32_t Node;
    uint16_t Bone;
    int AngleIndex;  // 0..2: rotation by that angle; -1: flat joint (rotation and translation)
    uint32_t Sequence;
  };
  std::vector<TChannelNode> channels;
  std::vector<std::vector<uint16_t>> flatSequences;  // per flat joint: its bones, first applied first
  std::vector<TVec3d> ibmTranslations{{0, 0, 0}};

  if (!input.Flat) {
    std::vector<uint32_t> innermost(trie.Nodes.size());
    jointOfTrie.resize(trie.Nodes.size());
    for (uint32_t n = 0; n < trie.Nodes.size(); ++n) {
      const TTrieNode& node = trie.Nodes[n];
      const TVec3d c = pivot(node.Bone);
      const TVec3d parentC = node.Parent == UINT32_MAX ? TVec3d{} : pivot(trie.Nodes[node.Parent].Bone);
      const uint32_t parentNode = node.Parent == UINT32_MAX ? 1 : innermost[node.Parent];
      uint32_t above = parentNode;
      bool firstOfBone = true;
      const std::string name = "Bone " + std::to_string(node.Bone);
      const auto addNode = [&](const char* suffix, int angleIndex) {
        TNodeOut out;
        out.Name = name + suffix;
        if (firstOfBone) {
          out.Translation = {c.x - parentC.x, c.y - parentC.y, c.z - parentC.z};
          out.HasTranslation = true;
          firstOfBone = false;
        }
        const auto index = static_cast<uint32_t>(nodes.size());
        nodes.push_back(std::move(out));
        nodes[above].Children.push_back(index);
        above = index;
        if (angleIndex >= 0) channels.push_back({index, node.Bone, angleIndex, 0});
      };
      for (const int angle : kAngleOuterToInner)
        if (turns[node.Bone] & (1 << angle)) addNode(angle == 2 ? " Y" : angle == 1 ? " Z" : " X", angle);
      if (firstOfBone) addNode("", -1);
      innermost[n] = above;
      jointOfTrie[n] = static_cast<uint32_t>(jointNodes.size());
      jointNodes.push_back(above);
      ibmTranslations.push_back({-c.x, -c.y, -c.z});
    }
  } else {
    // one joint per distinct sequence: the trie nodes some vertex ends at
    std::vector<uint8_t> ends(trie.Nodes.size(), 0);
    for (const uint32_t at : trie.OfVertex)
      if (at) ends[at - 1] = 1;
    jointOfTrie.assign(trie.Nodes.size(), 0);
    for (uint32_t n = 0; n < trie.Nodes.size(); ++n) {
      if (!ends[n]) continue;
      std::vector<uint16_t> sequence;  // from the trie node up: first applied first
      bool moves = false;
      for (uint32_t at = n; at != UINT32_MAX; at = trie.Nodes[at].Parent) {
        sequence.push_back(trie.Nodes[at].Bone);
        moves = moves || turns[trie.Nodes[at].Bone];
        pivot(trie.Nodes[at].Bone);
      }
      const auto index = static_cast<uint32_t>(nodes.size());
      nodes.push_back({"Sequence " + std::to_string(flatSequences.size()), {}, false, {}});
      nodes[1].Children.push_back(index);
      jointOfTrie[n] = static_cast<uint32_t>(jointNodes.size());
      jointNodes.push_back(index);
      ibmTranslations.push_back({0, 0, 0});
      if (moves) channels.push_back({index, 0, -1, static_cast<uint32_t>(flatSequences.size())});
      flatSequences.push_back(std::move(sequence));
    }
  }
  const size_t jointCount = jointNodes.size();
  if (jointCount > size_t(kMaxGltfJoints)) throw TFormatError("The skeleton needs more than 65536 glTF joints.");

  // ---- every node has its own name (some importers merge joints of one name):
  // a bone the trie holds more than once gets " #2", " #3", ... on its later nodes
  {
    std::unordered_map<std::string, uint32_t> seen;
    for (TNodeOut& node : nodes)
      if (const uint32_t n = ++seen[node.Name]; n > 1) node.Name += " #" + std::to_string(n);
  }

  // ---- the samples of every tag
  TTurnMeasure turn;
  double piece = input.PieceDegrees;
  if (!input.Flat) {
    // each node turns about one axis: the largest change of one angle
    turn = [](const TTagBones&, std::span<const TBoneAngles> a, std::span<const TBoneAngles> b) {
      double largest = 0;
      for (size_t c = 0; c < a.size(); ++c)
        for (int axis = 0; axis < 3; ++axis)
          largest = std::max(largest, std::fabs(double(AngleOf(b[c], axis)) - AngleOf(a[c], axis)));
      return largest;
    };
  } else {
    // a flat joint turns as its whole sequence: the sum of its bones' changes bounds it
    piece = std::min(piece, input.FlatStepDegrees);
    turn = [&](const TTagBones& bones, std::span<const TBoneAngles> a, std::span<const TBoneAngles> b) {
      double largest = 0;
      for (const std::vector<uint16_t>& sequence : flatSequences) {
        double sum = 0;
        for (const uint16_t bone : sequence) {
          const auto it = bones.Column.find(bone);
          if (it == bones.Column.end()) continue;
          for (int axis = 0; axis < 3; ++axis)
            sum += std::fabs(double(AngleOf(b[it->second], axis)) - AngleOf(a[it->second], axis));
        }
        largest = std::max(largest, sum);
      }
      return largest;
    };
  }
  struct TTagRef {
    const TTag* Tag;
    std::string Name;
  };
  std::vector<TTagRef> tags;
  for (int p = 0; p < anim.AnimBodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t)
      if (const std::optional<TTag>& tag = anim.Tag(p, t))
        tags.push_back({&*tag, Latin1ToUtf8(anim.AnimBodyPartNames[p]) + "/Tag " + std::to_string(t)});
  // every tag is sampled twice (below): the progress counts both rounds
  int64_t samplings = 0;
  const auto sample = [&](const TTagRef& tag) {
    if (input.Progress) input.Progress->Report(samplings++, int64_t(2 * tags.size()));
    return SampleTag(*tag.Tag, posable, piece, turn, tag.Name);
  };

  // the (bone, angle) pairs of the exact form's channels, first seen first: nodes of
  // one bone and axis share a sampler in each animation (the trie may hold a bone
  // many times)
  std::vector<uint32_t> keys;  // bone * 3 + angle
  std::vector<int32_t> keyIndex(boneCount * 3, -1);
  for (const TChannelNode& channel : channels) {
    if (channel.AngleIndex < 0) continue;
    const uint32_t key = uint32_t(channel.Bone) * 3 + uint32_t(channel.AngleIndex);
    if (keyIndex[key] < 0) {
      keyIndex[key] = static_cast<int32_t>(keys.size());
      keys.push_back(key);
    }
  }

  // The counts first: every tag is sampled once for them and once more as its
  // samples are written, so that no more than one tag's samples are held at once.
  // An animation whose tag turns none of the exact form's nodes is its rest pose
  // from 0 to its length.
  struct TAnimationPlan {
    size_t Count = 0;  // samples written
    float LastSeconds = 0;
    std::vector<uint32_t> Moving;  // exact form: the keys (indices) the tag turns, ascending
  };
  std::vector<TAnimationPlan> plans(tags.size());
  for (size_t a = 0; a < tags.size(); ++a) {
    const TTagSamples sampled = sample(tags[a]);
    TAnimationPlan& plan = plans[a];
    plan.Count = sampled.Count;
    plan.LastSeconds = sampled.Points.back().Seconds;
    if (input.Flat) continue;
    for (size_t c = 0; c < sampled.Bones.Bones.size(); ++c)
      for (int angle = 0; angle < 3; ++angle) {
        const int32_t key = keyIndex[size_t(sampled.Bones.Bones[c]) * 3 + size_t(angle)];
        if (key < 0) continue;
        for (size_t i = 0; i < sampled.Points.size(); ++i)
          if (AngleOf(sampled.At(i)[c], angle) != 0) {
            plan.Moving.push_back(uint32_t(key));
            break;
          }
      }
    std::sort(plan.Moving.begin(), plan.Moving.end());
    if (plan.Moving.empty()) plan.Count = plan.LastSeconds > 0 ? 2 : 1;
  }
  if (channels.empty()) plans.clear();  // nothing turns: no animations

  // ---- the size, from the counts, before the work: the BIN chunk as it will be
  // laid out, the JSON at most as long as its numbers' largest digits allow
  const size_t glVertices = pairs.size();
  const bool wideJoints = jointCount > 256;
  const bool wideIndices = glVertices > 65535;
  uint64_t estimate = 0;
  {
    uint64_t bin = 0, views = 0, accessors = 0, samplerEntries = 0, channelEntries = 0, animationText = 0;
    uint64_t mostSamplers = 1, mostSamples = 1;
    const auto view = [&](uint64_t size) {
      bin = ((bin + 3) & ~uint64_t(3)) + size;
      ++views;
    };
    for (const uint64_t size : {uint64_t(12), uint64_t(8), uint64_t(wideJoints ? 8 : 4), uint64_t(16)})
      view(size * glVertices);
    view(uint64_t(wideIndices ? 4 : 2) * indices.size());
    view(64 * uint64_t(jointCount));
    accessors += 6;
    bool rest = false, stillPair = false;
    for (size_t a = 0; a < plans.size(); ++a) {
      const TAnimationPlan& plan = plans[a];
      animationText += 64 + 6 * tags[a].Name.size();  // each byte at worst \u00XX
      uint64_t samplers = 1;
      if (input.Flat) {
        view(4 * plan.Count);
        for (size_t c = 0; c < channels.size(); ++c) view(16 * plan.Count), view(12 * plan.Count);
        accessors += 1 + 2 * channels.size();
        samplers = 2 * channels.size();
        channelEntries += 2 * channels.size();
      } else {
        channelEntries += channels.size();
        if (plan.Moving.empty()) {
          rest = rest || plan.Count == 1;
          stillPair = stillPair || plan.Count == 2;
          if (plan.Count == 2) view(8), ++accessors;
        } else {
          view(4 * plan.Count);
          for (size_t m = 0; m < plan.Moving.size(); ++m) view(16 * plan.Count);
          accessors += 1 + plan.Moving.size();
          rest = rest || plan.Moving.size() < keys.size();
          samplers = plan.Moving.size() + (plan.Moving.size() < keys.size() ? 1 : 0);
        }
      }
      samplerEntries += samplers;
      mostSamplers = std::max(mostSamplers, samplers);
      mostSamples = std::max<uint64_t>(mostSamples, plan.Count);
    }
    if (rest) view(4), view(16), accessors += 2;
    if (stillPair) view(32), ++accessors;
    if (!input.Png.empty()) view(input.Png.size());
    // each entry's text with its numbers at their most digits
    uint64_t nodeText = 0;
    for (const TNodeOut& node : nodes)
      nodeText += 13 + node.Name.size() + (node.HasTranslation ? 19 + TranslationText(node.Translation) : 0) +
                  (node.Children.empty() ? 0 : 15 + node.Children.size() * (Digits(nodes.size()) + 1));
    // min and max of one component: the positions' three and every animation's times
    const uint64_t bounded = 1 + plans.size() + (rest ? 1 : 0);
    const uint64_t json = 2048 + nodeText + jointCount * (Digits(nodes.size()) + 1) +
                          accessors * (62 + Digits(views) + Digits(mostSamples)) + bounded * 48 + 66 +
                          views * (56 + 2 * Digits(bin)) +
                          animationText + samplerEntries * (21 + 2 * Digits(accessors)) +
                          channelEntries * (53 + Digits(mostSamplers) + Digits(nodes.size()));
    estimate = GlbSize(json, bin);
  }
  if (estimateOnly) {
    *estimateOnly = estimate;
    return {};
  }
  if (estimate > kMaxGlbBytes)
    throw TFormatError("The glTF file would be " + SizeText(estimate) + ", more than a GLB can hold (4 GiB). " +
                       input.TooLargeAdvice);
  // the whole file in one buffer, the JSON written into it and the BIN chunk after
  std::vector<uint8_t> buffer;
  try {
    buffer = GlbStart(size_t(estimate));
  } catch (const std::bad_alloc&) {
    throw TFormatError("There is not enough memory to export the glTF file (" + SizeText(estimate) + ").");
  }

  // ---- the mesh's accessors
  std::vector<float> positions, texcoords, weights;
  std::vector<uint8_t> joints8;
  std::vector<uint16_t> joints16;
  for (const uint32_t key : pairs) {
    const uint16_t v = uint16_t(key >> 16);
    const TVec3 p = ToGltf(model.Vertices[v]);
    positions.insert(positions.end(), {p.x, p.y, p.z});
    const TVec3& uv = model.TexVertices[key & 0xFFFF];
    texcoords.insert(texcoords.end(), {uv.x, 1.0f - uv.y});
    const uint32_t at = trie.OfVertex[v];
    const uint32_t joint = at ? jointOfTrie[at - 1] : 0;
    if (wideJoints)
      joints16.insert(joints16.end(), {uint16_t(joint), 0, 0, 0});
    else
      joints8.insert(joints8.end(), {uint8_t(joint), 0, 0, 0});
    weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
  }
  TBinLayout bin;
  const size_t positionAccessor = bin.Accessor(positions, 5126, 3, "VEC3", 34962, true);
  const size_t texAccessor = bin.Accessor(texcoords, 5126, 2, "VEC2", 34962, false);
  const size_t jointAccessor = wideJoints ? bin.Accessor(joints16, 5123, 4, "VEC4", 34962, false)
                                          : bin.Accessor(joints8, 5121, 4, "VEC4", 34962, false);
  const size_t weightAccessor = bin.Accessor(weights, 5126, 4, "VEC4", 34962, false);
  // 65535 itself would be the primitive restart value
  std::vector<uint16_t> narrow;
  if (!wideIndices) narrow.assign(indices.begin(), indices.end());
  const size_t indexAccessor = wideIndices ? bin.Accessor(indices, 5125, 1, "SCALAR", 34963, false)
                                           : bin.Accessor(narrow, 5123, 1, "SCALAR", 34963, false);
  std::vector<float> ibm;
  for (const TVec3d& t : ibmTranslations)
    ibm.insert(ibm.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(t.x),
                           static_cast<float>(t.y), static_cast<float>(t.z), 1});
  const size_t ibmAccessor = bin.Accessor(ibm, 5126, 16, "MAT4", 0, false);

  // ---- the animations' accessors, filled as the chunk is written. Every node a
  // tag leaves at rest shares one constant identity sampler of the whole file.
  static const std::vector<float> kZero{0}, kIdentity{0, 0, 0, 1}, kIdentityTwice{0, 0, 0, 1, 0, 0, 0, 1};
  size_t restInput = SIZE_MAX, restOutput = SIZE_MAX, identityTwice = SIZE_MAX;
  struct TAnimationOut {
    size_t InputView = SIZE_MAX;     // the sample times, or {0, length} for a tag at rest
    std::vector<size_t> OutputViews;  // exact: per moving key; flat: rotation, translation per channel
    std::vector<std::pair<size_t, size_t>> Samplers;  // input and output accessors
    size_t RestSampler = SIZE_MAX;
  };
  std::vector<TAnimationOut> outs(plans.size());
  for (size_t a = 0; a < plans.size(); ++a) {
    const TAnimationPlan& plan = plans[a];
    TAnimationOut& out = outs[a];
    const auto rest = [&] {
      if (restInput == SIZE_MAX) {
        restInput = bin.Accessor(kZero, 5126, 1, "SCALAR", 0, true);
        restOutput = bin.Accessor(kIdentity, 5126, 4, "VEC4", 0, false);
      }
      out.RestSampler = out.Samplers.size();
      out.Samplers.emplace_back(restInput, restOutput);
    };
    if (!input.Flat && plan.Moving.empty() && plan.Count == 1) {
      rest();
      continue;
    }
    out.InputView = bin.View(4 * plan.Count, 0);
    const size_t times = bin.Add({out.InputView, 5126, plan.Count, "SCALAR", {0}, {plan.LastSeconds}});
    if (input.Flat) {
      for (size_t c = 0; c < channels.size(); ++c)
        for (const int width : {4, 3}) {
          out.OutputViews.push_back(bin.View(size_t(width) * 4 * plan.Count, 0));
          out.Samplers.emplace_back(times, bin.Add({out.OutputViews.back(), 5126, plan.Count, width == 4 ? "VEC4" : "VEC3", {}, {}}));
        }
    } else if (plan.Moving.empty()) {
      if (identityTwice == SIZE_MAX) identityTwice = bin.Accessor(kIdentityTwice, 5126, 4, "VEC4", 0, false);
      out.RestSampler = 0;
      out.Samplers.emplace_back(times, identityTwice);
    } else {
      for (size_t m = 0; m < plan.Moving.size(); ++m) {
        out.OutputViews.push_back(bin.View(16 * plan.Count, 0));
        out.Samplers.emplace_back(times, bin.Add({out.OutputViews.back(), 5126, plan.Count, "VEC4", {}, {}}));
      }
      if (plan.Moving.size() < keys.size()) rest();
    }
  }
  size_t imageView = SIZE_MAX;
  if (!input.Png.empty()) imageView = bin.Held(input.Png, 0);

  // ---- the JSON
  TJsonWriter json(std::move(buffer));
  json.BeginObject();
  json.Key("asset");
  json.BeginObject();
  json.Key("version");
  json.String("2.0");
  json.Key("generator");
  json.String("MarloModel v.1.0");
  json.EndObject();
  json.Key("extensionsUsed");
  json.BeginArray();
  json.String("KHR_materials_unlit");
  json.EndArray();
  json.Key("scene");
  json.Integer(0);
  json.Key("scenes");
  json.BeginArray();
  json.BeginObject();
  json.Key("nodes");
  json.BeginArray();
  json.Integer(0);
  json.Integer(1);
  json.EndArray();
  json.EndObject();
  json.EndArray();

  json.Key("nodes");
  json.BeginArray();
  for (size_t n = 0; n < nodes.size(); ++n) {
    json.BeginObject();
    json.Key("name");
    json.String(nodes[n].Name);
    if (n == 0) {
      json.Key("mesh");
      json.Integer(0);
      json.Key("skin");
      json.Integer(0);
    }
    if (nodes[n].HasTranslation) {
      json.Key("translation");
      WriteVec3(json, nodes[n].Translation);
    }
    if (!nodes[n].Children.empty()) {
      json.Key("children");
      json.BeginArray();
      for (const uint32_t c : nodes[n].Children) json.Integer(c);
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();

  json.Key("skins");
  json.BeginArray();
  json.BeginObject();
  json.Key("inverseBindMatrices");
  json.Integer(int64_t(ibmAccessor));
  json.Key("skeleton");
  json.Integer(1);
  json.Key("joints");
  json.BeginArray();
  for (const uint32_t j : jointNodes) json.Integer(j);
  json.EndArray();
  json.EndObject();
  json.EndArray();

  json.Key("meshes");
  json.BeginArray();
  json.BeginObject();
  json.Key("primitives");
  json.BeginArray();
  json.BeginObject();
  json.Key("attributes");
  json.BeginObject();
  json.Key("POSITION");
  json.Integer(int64_t(positionAccessor));
  json.Key("TEXCOORD_0");
  json.Integer(int64_t(texAccessor));
  json.Key("JOINTS_0");
  json.Integer(int64_t(jointAccessor));
  json.Key("WEIGHTS_0");
  json.Integer(int64_t(weightAccessor));
  json.EndObject();
  json.Key("indices");
  json.Integer(int64_t(indexAccessor));
  json.Key("material");
  json.Integer(0);
  json.EndObject();
  json.EndArray();
  json.EndObject();
  json.EndArray();

  json.Key("materials");
  json.BeginArray();
  json.BeginObject();
  json.Key("pbrMetallicRoughness");
  json.BeginObject();
  if (imageView != SIZE_MAX) {
    json.Key("baseColorTexture");
    json.BeginObject();
    json.Key("index");
    json.Integer(0);
    json.EndObject();
  }
  json.Key("metallicFactor");
  json.Integer(0);
  json.EndObject();
  json.Key("doubleSided");
  json.Bool(true);
  json.Key("extensions");
  json.BeginObject();
  json.Key("KHR_materials_unlit");
  json.BeginObject();
  json.EndObject();
  json.EndObject();
  json.EndObject();
  json.EndArray();

  if (imageView != SIZE_MAX) {
    json.Key("textures");
    json.BeginArray();
    json.BeginObject();
    json.Key("source");
    json.Integer(0);
    json.EndObject();
    json.EndArray();
    json.Key("images");
    json.BeginArray();
    json.BeginObject();
    json.Key("bufferView");
    json.Integer(int64_t(imageView));
    json.Key("mimeType");
    json.String("image/png");
    json.EndObject();
    json.EndArray();
  }

  if (!outs.empty()) {
    json.Key("animations");
    json.BeginArray();
    std::vector<size_t> samplerOfKey(keys.size());
    for (size_t a = 0; a < outs.size(); ++a) {
      const TAnimationOut& out = outs[a];
      json.BeginObject();
      json.Key("name");
      json.String(tags[a].Name);
      json.Key("samplers");
      json.BeginArray();
      for (const auto& [from, to] : out.Samplers) {
        json.BeginObject();
        json.Key("input");
        json.Integer(int64_t(from));
        json.Key("output");
        json.Integer(int64_t(to));
        json.EndObject();
      }
      json.EndArray();
      json.Key("channels");
      json.BeginArray();
      const auto channel = [&](size_t sampler, uint32_t node, const char* path) {
        json.BeginObject();
        json.Key("sampler");
        json.Integer(int64_t(sampler));
        json.Key("target");
        json.BeginObject();
        json.Key("node");
        json.Integer(node);
        json.Key("path");
        json.String(path);
        json.EndObject();
        json.EndObject();
      };
      if (input.Flat) {
        for (size_t c = 0; c < channels.size(); ++c) {
          channel(2 * c, channels[c].Node, "rotation");
          channel(2 * c + 1, channels[c].Node, "translation");
        }
      } else {
        std::fill(samplerOfKey.begin(), samplerOfKey.end(), out.RestSampler);
        if (out.InputView != SIZE_MAX)
          for (size_t m = 0; m < plans[a].Moving.size(); ++m) samplerOfKey[plans[a].Moving[m]] = m;
        for (const TChannelNode& c : channels)
          channel(samplerOfKey[size_t(keyIndex[size_t(c.Bone) * 3 + size_t(c.AngleIndex)])], c.Node, "rotation");
      }
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
  }

  WriteBuffers(json, bin);
  json.EndObject();

  // ---- the BIN chunk, each tag sampled again as its accessors are filled
  return FinishGlb(std::move(json), bin.Bytes(), [&](std::span<uint8_t> chunk) {
    bin.FillHeld(chunk);
    const std::vector<TView>& views = bin.Views();
    for (size_t a = 0; a < outs.size(); ++a) {
      const TAnimationOut& out = outs[a];
      if (out.InputView == SIZE_MAX) continue;
      if (!input.Flat && plans[a].Moving.empty()) {
        PutFloats(chunk, views[out.InputView].Offset, {0.0f, plans[a].LastSeconds});
        continue;
      }
      const TTagSamples sampled = sample(tags[a]);
      if (sampled.Count != plans[a].Count) throw std::logic_error("a tag sampled twice gave other counts");
      size_t at = views[out.InputView].Offset;
      sampled.ForEach([&](float seconds, size_t, double) {
        PutFloats(chunk, at, {seconds});
        at += 4;
      });
      // the angle of column c about `angle` at a sample
      const auto angleOf = [&](size_t point, double fraction, size_t c, int angle) -> double {
        const float to = AngleOf(sampled.At(point)[c], angle);
        return point == 0 ? to : Mix(AngleOf(sampled.At(point - 1)[c], angle), to, fraction);
      };
      if (!input.Flat) {
        for (size_t m = 0; m < plans[a].Moving.size(); ++m) {
          const uint32_t key = keys[plans[a].Moving[m]];
          const size_t c = sampled.Bones.Column.at(uint16_t(key / 3));
          const int angle = int(key % 3);
          at = views[out.OutputViews[m]].Offset;
          sampled.ForEach([&](float, size_t point, double fraction) {
            const TQuat q = AxisTurn(kAxisOfAngle[angle], angleOf(point, fraction, c, angle));
            PutFloats(chunk, at, {float(q.x), float(q.y), float(q.z), float(q.w)});
            at += 16;
          });
        }
        continue;
      }
      // flat: the sequence's bones composed, first applied innermost
      for (size_t ch = 0; ch < channels.size(); ++ch) {
        const std::vector<uint16_t>& sequence = flatSequences[channels[ch].Sequence];
        std::vector<size_t> columns;  // per bone of the sequence, SIZE_MAX where the tag leaves it
        for (const uint16_t bone : sequence) {
          const auto it = sampled.Bones.Column.find(bone);
          columns.push_back(it == sampled.Bones.Column.end() ? SIZE_MAX : it->second);
        }
        size_t rotationAt = views[out.OutputViews[2 * ch]].Offset;
        size_t translationAt = views[out.OutputViews[2 * ch + 1]].Offset;
        TQuat previous;
        bool first = true;
        sampled.ForEach([&](float, size_t point, double fraction) {
          TQuat q;
          TVec3d t;
          for (size_t i = 0; i < sequence.size(); ++i) {
            const size_t c = columns[i];
            const auto angle = [&](int k) { return c == SIZE_MAX ? 0.0 : angleOf(point, fraction, c, k); };
            const TQuat r = AxisTurn(1, angle(2)) * AxisTurn(2, angle(1)) * AxisTurn(0, angle(0));
            const TVec3d pc = pivot(sequence[i]);
            const TVec3d d = Rotate(r, {t.x - pc.x, t.y - pc.y, t.z - pc.z});
            q = r * q;
            t = {d.x + pc.x, d.y + pc.y, d.z + pc.z};
          }
          // the same turn, on the side of the sample before, so slerp goes the short way
          if (!first && q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0)
            q = {-q.x, -q.y, -q.z, -q.w};
          const double norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
          q = {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
          previous = q;
          first = false;
          PutFloats(chunk, rotationAt, {float(q.x), float(q.y), float(q.z), float(q.w)});
          PutFloats(chunk, translationAt, {float(t.x), float(t.y), float(t.z)});
          rotationAt += 16;
          translationAt += 12;
        });
      }
    }
  });
}

}  // namespace

std::vector<uint8_t> ExportGltf(const TGltfExportInput& input) { return Build(input, nullptr); }

uint64_t EstimateGltfSize(const TGltfExportInput& input) {
  uint64_t estimate = 0;
  Build(input, &estimate);
  return estimate;
}
