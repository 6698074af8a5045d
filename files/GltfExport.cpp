/*
 * Turns a skinned, key-framed mesh into one binary glTF file, and throws TFormatError for input it
 * rejects. ExportGltf first joins mesh and texture vertices into pairs, then finds which bone
 * angles turn and lets BuildTrie group the vertices by the bones that move them. From that trie
 * come the nodes and joints, either as exact chains or, in flat form, as one joint per sequence of
 * bones. Samples, vertex data and the image then go into TBin and the accessor list, and the JSON
 * is written last because it names them by index.
 */
#include "files/GltfExport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "files/GlbWriter.h"
#include "files/GltfSampling.h"
#include "model/Latin1.h"
#include "platform/Errors.h"

namespace {

// Maps (1, 2, 3) to (1, 3, -2), a quarter turn about X. It mirrors nothing, so triangles keep
// their winding and their corner order.
TVec3 ToGltf(const TVec3& p) { return {p.x, p.z, -p.y}; }

bool Finite(const TVec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// ---- quaternions (x, y, z, w), double until written

struct TQuat {
  double x = 0, y = 0, z = 0, w = 1;
};

// The product applies b first and then a, as Rotate uses it. The order matters wherever turns are
// chained.
TQuat operator*(const TQuat& a, const TQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// a turn by `angle` about glTF axis X (0), Y (1) or Z (2)
TQuat AxisTurn(int axis, double angle) {
  TQuat q;
  // A quaternion holds the half angle, in radians here: a half turn about Y gives (0, 1, 0, 0).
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

// ---- the binary chunk

class TBin {
 public:
  // a buffer view of the bytes at a 4-byte boundary; returns its index
  size_t View(const void* data, size_t size, int target) {
    // Accessors of floats and shorts must start at a multiple of their size. After a view of 5
    // bytes the next one starts at offset 8. The padding comes before a view, so Offset is read
    // only after the resize.
    bytes_.resize((bytes_.size() + 3) & ~size_t(3), 0);
    views_.push_back({bytes_.size(), size, target});
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return views_.size() - 1;
  }
  struct TView {
    size_t Offset, Size;
    int Target;
  };
  const std::vector<TView>& Views() const { return views_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<TView> views_;
};

struct TAccessor {
  size_t View;
  int ComponentType;  // 5121 ubyte, 5123 ushort, 5125 uint, 5126 float
  size_t Count;
  const char* Type;
  std::vector<double> Min, Max;  // empty: not written
};

// Stores the values tightly packed and returns the accessor's index, which the JSON uses. values
// must hold whole elements: 12 floats with 3 components make 4 elements. bounds is set where glTF
// demands min and max, for positions and for key frame times.
template <typename T>
size_t AddAccessor(TBin& bin, std::vector<TAccessor>& accessors, const std::vector<T>& values,
                   int componentType, int components, const char* type, int target, bool bounds) {
  TAccessor accessor{bin.View(values.data(), values.size() * sizeof(T), target), componentType,
                     values.size() / components, type, {}, {}};
  if (bounds) {
    accessor.Min.assign(components, INFINITY);
    accessor.Max.assign(components, -INFINITY);
    for (size_t i = 0; i < values.size(); ++i) {
      const double v = double(values[i]);
      accessor.Min[i % components] = std::min(accessor.Min[i % components], v);
      accessor.Max[i % components] = std::max(accessor.Max[i % components], v);
    }
  }
  accessors.push_back(std::move(accessor));
  return accessors.size() - 1;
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
  // order gives the sequence in which bones are applied. With bone 4 before bone 7, a vertex both
  // move gets the sequence 4, 7. The reversed walk below puts 7 under the root and 4 under 7,
  // since the turn applied last must be outermost.
  for (const uint16_t bone : order) {
    // This test lets later code use the StartVertex of a trie bone unchecked.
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
      // Summed for nodes already there too, because a new node further down needs the full depth.
      // The root counts 1, so bones with 2 and 1 nodes give 4.
      depth += nodesPerBone[*it];
      // Under the root, at + 1 wraps around to 0, so the root has its own key. Node 2 with bone 5
      // gives 3 * 65536 + 5 = 196613.
      const uint64_t key = (uint64_t(at + 1) << 16) | *it;
      const auto found = child.find(key);
      if (found != child.end()) {
        at = found->second;
        continue;
      }
      // A new node gets a higher index than its parent; ExportGltf relies on that when it builds
      // the nodes in index order.
      const auto node = static_cast<uint32_t>(joints.Nodes.size());
      joints.Nodes.push_back({at, *it, depth, {}});
      if (at != UINT32_MAX) joints.Nodes[at].Children.push_back(node);
      child.emplace(key, node);
      at = node;
      if (joints.Nodes.size() + 1 > size_t(kMaxGltfJoints))
        throw TFormatError("The skeleton needs more than 65536 glTF joints.");
    }
    // A vertex that no bone moves still has UINT32_MAX here, and adding 1 wraps to 0, the root
    // joint.
    joints.OfVertex[v] = at + 1;
  }
  return joints;
}

// ---- the document

struct TWriter {
  TJsonWriter Json;
  TBin Bin;
  std::vector<TAccessor> Accessors;

  // Call this inside the open top-level object and after the last View and AddAccessor, since it
  // writes the lists and the buffer size as they stand. A position in a list is the index the rest
  // of the JSON refers to.
  void WriteAccessors() {
    Json.Key("accessors");
    Json.BeginArray();
    for (const TAccessor& a : Accessors) {
      Json.BeginObject();
      Json.Key("bufferView");
      Json.Integer(int64_t(a.View));
      Json.Key("componentType");
      Json.Integer(a.ComponentType);
      Json.Key("count");
      Json.Integer(int64_t(a.Count));
      Json.Key("type");
      Json.String(a.Type);
      if (!a.Min.empty()) {
        Json.Key("min");
        Json.BeginArray();
        for (const double v : a.Min) Json.Number(v);
        Json.EndArray();
        Json.Key("max");
        Json.BeginArray();
        for (const double v : a.Max) Json.Number(v);
        Json.EndArray();
      }
      Json.EndObject();
    }
    Json.EndArray();
    Json.Key("bufferViews");
    Json.BeginArray();
    for (const TBin::TView& view : Bin.Views()) {
      Json.BeginObject();
      Json.Key("buffer");
      Json.Integer(0);
      Json.Key("byteOffset");
      Json.Integer(int64_t(view.Offset));
      Json.Key("byteLength");
      Json.Integer(int64_t(view.Size));
      if (view.Target) {
        Json.Key("target");
        Json.Integer(view.Target);
      }
      Json.EndObject();
    }
    Json.EndArray();
    Json.Key("buffers");
    Json.BeginArray();
    // A first buffer without a uri is the GLB's own binary chunk. Its byteLength leaves out the
    // chunk's end padding, which glTF permits to be up to 3 bytes.
    Json.BeginObject();
    Json.Key("byteLength");
    Json.Integer(int64_t(Bin.Bytes().size()));
    Json.EndObject();
    Json.EndArray();
  }

  void Vec3(const TVec3d& v) {
    Json.BeginArray();
    Json.Number(static_cast<float>(v.x));
    Json.Number(static_cast<float>(v.y));
    Json.Number(static_cast<float>(v.z));
    Json.EndArray();
  }
};

}  // namespace

// Returns the name unchanged when it ends in .glb in any mix of case, so Model.GLB stays. Other
// endings are kept and extended: model.gltf becomes model.gltf.glb. Only A to Z are folded,
// whatever the locale.
std::string GltfExtensionRule(const std::string& chosen) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (chosen.size() >= 4) {
    std::string end = chosen.substr(chosen.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), lower);
    if (end == ".glb") return chosen;
  }
  return chosen + ".glb";
}

std::vector<uint8_t> ExportGltf(const TGltfExportInput& input) {
  if (!input.Anim || !input.Anim->SkinnedModel) throw TFormatError("There is no model to export.");
  // Written as a negation so that NaN, for which the comparisons are false, is refused too. 0 and
  // 180 themselves are out of range.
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
      // glTF has one index per corner for all attributes, so a mesh vertex used with two texture
      // vertices becomes two glTF vertices. Vertex 2 with texture vertex 5 has the key 2 * 65536 +
      // 5 = 131077.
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
      for (int k = 0; k < KeyFramesInUse(*tag); ++k) {
        const TKeyFrame& keyFrame = tag->KeyFrames[k];
        // Both bones get the mark: if the first key frame lists bones 3, 5 and a later one 5, 3,
        // an angle at position 0 counts for 5 and for 3. A missed mark would leave a turning bone
        // without a node for that angle.
        for (size_t j = 0; j < keyFrame.RotationCount(); ++j)
          for (const uint16_t bone : {keyFrame.RotationBones()[j],
                                      j < first.RotationCount() ? first.RotationBones()[j] : uint16_t(UINT16_MAX)}) {
            if (bone >= posable) continue;
            for (int axis = 0; axis < 3; ++axis)
              if (AngleOf(keyFrame.RotationAngles()[j], axis) != 0) turns[bone] |= uint8_t(1 << axis);
          }
      }
    }
  // A bone that no tag turns still needs one node as a joint, hence at least 1. Angles A1 and A3
  // set bits 0 and 2, which makes 5 and two nodes.
  std::vector<uint8_t> nodesPerBone(boneCount, 1);
  for (size_t b = 0; b < boneCount; ++b)
    nodesPerBone[b] = uint8_t(std::max(1, std::popcount(unsigned(turns[b]))));

  const TJoints trie = BuildTrie(model, input.Order, nodesPerBone);
  // Gives the point the bone turns about, in glTF axes. Call it only for bones in the trie, whose
  // start vertex BuildTrie has checked.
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

  TWriter w;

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
  // Runs parallel to jointNodes: entry i is the inverse bind translation of joint i. The root's is
  // zero.
  std::vector<TVec3d> ibmTranslations{{0, 0, 0}};

  // Exact form: each trie node becomes a chain of one to three nodes, one per turning angle. A
  // joint turns a point about its own pivot c, as T(c) R T(-c), and then its parent does the same
  // about the parent's pivot, and so on up to the root.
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
          // Only the first node of a chain is moved, from the parent's pivot to this one; the
          // others turn about the same point. Parent pivot (1, 0, 0) and own pivot (1, 2, 0) give
          // (0, 2, 0).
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
      // Still true when the bone has no turning angle: one plain node then stands as its joint.
      if (firstOfBone) addNode("", -1);
      // The innermost node carries all turns of the bone, so the skin uses it as the joint and the
      // child bones hang below it.
      innermost[n] = above;
      jointOfTrie[n] = static_cast<uint32_t>(jointNodes.size());
      jointNodes.push_back(above);
      // With no turns, the translations down the chain add up to c, and this cancels them, so the
      // mesh keeps its shape.
      ibmTranslations.push_back({-c.x, -c.y, -c.z});
    }
  } else {
    // one joint per distinct sequence: the trie nodes some vertex ends at
    std::vector<uint8_t> ends(trie.Nodes.size(), 0);
    // Each trie node stands for one distinct sequence, so vertices with equal sequences share a
    // joint. Nodes merely passed through get none.
    for (const uint32_t at : trie.OfVertex)
      if (at) ends[at - 1] = 1;
    // Indexed by trie node here too. Entries left at 0 belong to nodes at which no vertex ends and
    // are not read.
    jointOfTrie.assign(trie.Nodes.size(), 0);
    for (uint32_t n = 0; n < trie.Nodes.size(); ++n) {
      if (!ends[n]) continue;
      std::vector<uint16_t> sequence;  // from the trie node up: first applied first
      bool moves = false;
      // The last bone applied is nearest the root, so climbing from n lists the bones in the order
      // they are applied.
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
      // Identity, because the sampled translations already include the pivots.
      ibmTranslations.push_back({0, 0, 0});
      // A sequence with no turning bone gets no channel and rests at identity. Bone is unused for
      // flat joints.
      if (moves) channels.push_back({index, 0, -1, static_cast<uint32_t>(flatSequences.size())});
      flatSequences.push_back(std::move(sequence));
    }
  }
  const size_t jointCount = jointNodes.size();
  if (jointCount > size_t(kMaxGltfJoints)) throw TFormatError("The skeleton needs more than 65536 glTF joints.");

  // ---- the samples of every tag
  TTurnMeasure turn;
  double piece = input.PieceDegrees;
  if (!input.Flat) {
    // each node turns about one axis: the largest change of one angle
    turn = [](const TTagBones&, const std::vector<TBoneAngles>& a, const std::vector<TBoneAngles>& b) {
      double largest = 0;
      // a and b must list the same bones in the same order, as they are compared by position.
      // Changes of 10 and 25 give 25 and not their sum, because each angle has its own node.
      for (size_t c = 0; c < a.size(); ++c)
        for (int axis = 0; axis < 3; ++axis)
          largest = std::max(largest, std::fabs(double(AngleOf(b[c], axis)) - AngleOf(a[c], axis)));
      return largest;
    };
  } else {
    // a flat joint turns as its whole sequence: the sum of its bones' changes bounds it
    piece = std::min(piece, input.FlatStepDegrees);
    turn = [&](const TTagBones& bones, const std::vector<TBoneAngles>& a, const std::vector<TBoneAngles>& b) {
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
  std::vector<TSampled> animations;
  for (int p = 0; p < anim.AnimBodyPartCount; ++p) {
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const std::optional<TTag>& tag = anim.Tag(p, t);
      if (!tag) continue;
      animations.push_back(SampleTag(*tag, posable, piece, turn,
                                     Latin1ToUtf8(anim.AnimBodyPartNames[p]) + "/Tag " + std::to_string(t)));
    }
  }

  // ---- the mesh's accessors
  std::vector<float> positions, texcoords, weights;
  std::vector<uint8_t> joints8;
  std::vector<uint16_t> joints16;
  // A byte holds joint 255 at most, so 256 joints still fit and 257 need 16 bits.
  const bool wideJoints = jointCount > 256;
  for (const uint32_t key : pairs) {
    const uint16_t v = uint16_t(key >> 16);
    const TVec3 p = ToGltf(model.Vertices[v]);
    positions.insert(positions.end(), {p.x, p.y, p.z});
    const TVec3& uv = model.TexVertices[key & 0xFFFF];
    // glTF counts v from the top of the image, hence the flip: 0.25 becomes 0.75.
    texcoords.insert(texcoords.end(), {uv.x, 1.0f - uv.y});
    const uint32_t at = trie.OfVertex[v];
    // 0 is the root joint, which no animation moves, so such a vertex stays where it is.
    const uint32_t joint = at ? jointOfTrie[at - 1] : 0;
    if (wideJoints)
      joints16.insert(joints16.end(), {uint16_t(joint), 0, 0, 0});
    else
      joints8.insert(joints8.end(), {uint8_t(joint), 0, 0, 0});
    // One joint with full weight is enough, because that joint already combines all bones of the
    // vertex. The other three slots are filled because glTF takes four at a time.
    weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
  }
  const size_t positionAccessor = AddAccessor(w.Bin, w.Accessors, positions, 5126, 3, "VEC3", 34962, true);
  const size_t texAccessor = AddAccessor(w.Bin, w.Accessors, texcoords, 5126, 2, "VEC2", 34962, false);
  const size_t jointAccessor =
      wideJoints ? AddAccessor(w.Bin, w.Accessors, joints16, 5123, 4, "VEC4", 34962, false)
                 : AddAccessor(w.Bin, w.Accessors, joints8, 5121, 4, "VEC4", 34962, false);
  const size_t weightAccessor = AddAccessor(w.Bin, w.Accessors, weights, 5126, 4, "VEC4", 34962, false);
  size_t indexAccessor;
  if (pairs.size() <= 65535) {
    // 65535 itself would be the primitive restart value
    std::vector<uint16_t> narrow(indices.begin(), indices.end());
    indexAccessor = AddAccessor(w.Bin, w.Accessors, narrow, 5123, 1, "SCALAR", 34963, false);
  } else {
    indexAccessor = AddAccessor(w.Bin, w.Accessors, indices, 5125, 1, "SCALAR", 34963, false);
  }
  std::vector<float> ibm;
  // Matrices are stored column by column, so the translation stands in the last four values. They
  // follow the order of jointNodes.
  for (const TVec3d& t : ibmTranslations)
    ibm.insert(ibm.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(t.x),
                           static_cast<float>(t.y), static_cast<float>(t.z), 1});
  const size_t ibmAccessor = AddAccessor(w.Bin, w.Accessors, ibm, 5126, 16, "MAT4", 0, false);

  // ---- the animations' accessors. Nodes of one bone and axis share a sampler in
  // each animation (the trie may hold a bone many times), and every node the tag
  // leaves at rest shares one constant identity sampler of the whole file.
  struct TSamplerOut {
    size_t Input, Output;
  };
  struct TChannelOut {
    size_t Sampler;
    uint32_t Node;
    const char* Path;
  };
  // glTF does not allow an animation without channels, so when nothing turns, no animation is
  // written.
  std::vector<std::vector<TSamplerOut>> samplers(channels.empty() ? 0 : animations.size());
  std::vector<std::vector<TChannelOut>> channelsOut(samplers.size());
  size_t restInput = SIZE_MAX, restOutput = SIZE_MAX;
  for (size_t a = 0; a < samplers.size(); ++a) {
    const TSampled& sampled = animations[a];
    // One time list serves all samplers of the animation except the resting one. Inside this loop
    // the name input means this accessor and hides the parameter.
    const size_t input = AddAccessor(w.Bin, w.Accessors, sampled.Seconds, 5126, 1, "SCALAR", 0, true);
    const size_t count = sampled.Seconds.size();
    const auto angleOf = [&](size_t s, uint16_t bone, int angle) -> double {
      const auto it = sampled.Bones.Column.find(bone);
      return it == sampled.Bones.Column.end() ? 0.0 : double(AngleOf(sampled.Angles[s][it->second], angle));
    };
    std::unordered_map<uint32_t, size_t> samplerOf;  // bone * 3 + angle, or rest: UINT32_MAX
    for (const TChannelNode& channel : channels) {
      std::vector<float> rotations;
      if (channel.AngleIndex >= 0) {
        // Bone 4 with angle index 2 gives 14. The largest key is 65535 * 3 + 2 = 196607, far from
        // UINT32_MAX, which marks rest.
        const uint32_t key = uint32_t(channel.Bone) * 3 + uint32_t(channel.AngleIndex);
        bool still = true;
        for (size_t s = 0; s < count && still; ++s) still = angleOf(s, channel.Bone, channel.AngleIndex) == 0;
        const uint32_t shared = still ? UINT32_MAX : key;
        auto found = samplerOf.find(shared);
        if (found == samplerOf.end()) {
          if (still) {
            if (restInput == SIZE_MAX) {
              restInput = AddAccessor(w.Bin, w.Accessors, std::vector<float>{0}, 5126, 1, "SCALAR", 0, true);
              restOutput = AddAccessor(w.Bin, w.Accessors, std::vector<float>{0, 0, 0, 1}, 5126, 4, "VEC4", 0, false);
            }
            // Samplers belong to one animation, so each animation with resting nodes lists its
            // own; the accessors behind it are shared.
            samplers[a].push_back({restInput, restOutput});
          } else {
            rotations.reserve(count * 4);
            for (size_t s = 0; s < count; ++s) {
              // Half angles run on through full turns: 350 and 370 degrees give 175 and 185, whose
              // quaternions have a positive dot product. Steps below 180 degrees thus need no sign
              // change as in flat form.
              const TQuat q = AxisTurn(kAxisOfAngle[channel.AngleIndex], angleOf(s, channel.Bone, channel.AngleIndex));
              rotations.insert(rotations.end(), {float(q.x), float(q.y), float(q.z), float(q.w)});
            }
            samplers[a].push_back({input, AddAccessor(w.Bin, w.Accessors, rotations, 5126, 4, "VEC4", 0, false)});
          }
          found = samplerOf.emplace(shared, samplers[a].size() - 1).first;
        }
        channelsOut[a].push_back({found->second, channel.Node, "rotation"});
        continue;
      }
      // flat: the sequence's bones composed, first applied innermost
      std::vector<float> translations;
      const std::vector<uint16_t>& sequence = flatSequences[channel.Sequence];
      TQuat previous;
      for (size_t s = 0; s < count; ++s) {
        TQuat q;
        TVec3d t;
        for (const uint16_t bone : sequence) {
          // X turns first, then Z, then Y, the same order as the nested nodes in exact form.
          const TQuat r = AxisTurn(1, angleOf(s, bone, 2)) * AxisTurn(2, angleOf(s, bone, 1)) *
                          AxisTurn(0, angleOf(s, bone, 0));
          const TVec3d c = pivot(bone);
          // The motion so far takes x to q x + t. Turning about c makes t into r (t - c) + c: a
          // half turn about Y with c = (1, 0, 0) takes t from (0, 0, 0) to (2, 0, 0).
          const TVec3d d = Rotate(r, {t.x - c.x, t.y - c.y, t.z - c.z});
          q = r * q;
          t = {d.x + c.x, d.y + c.y, d.z + c.z};
        }
        // the same turn, on the side of the sample before, so slerp goes the short way
        if (s > 0 && q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0)
          q = {-q.x, -q.y, -q.z, -q.w};
        // Repeated products drift from length 1 by rounding, and glTF rotations must be unit
        // quaternions.
        const double norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
        previous = q;
        rotations.insert(rotations.end(), {float(q.x), float(q.y), float(q.z), float(q.w)});
        translations.insert(translations.end(), {float(t.x), float(t.y), float(t.z)});
      }
      samplers[a].push_back({input, AddAccessor(w.Bin, w.Accessors, rotations, 5126, 4, "VEC4", 0, false)});
      channelsOut[a].push_back({samplers[a].size() - 1, channel.Node, "rotation"});
      samplers[a].push_back({input, AddAccessor(w.Bin, w.Accessors, translations, 5126, 3, "VEC3", 0, false)});
      channelsOut[a].push_back({samplers[a].size() - 1, channel.Node, "translation"});
    }
  }
  size_t imageView = SIZE_MAX;
  if (!input.Png.empty()) imageView = w.Bin.View(input.Png.data(), input.Png.size(), 0);

  // ---- the JSON
  TJsonWriter& json = w.Json;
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
  // The mesh node stands beside the root joint: glTF ignores the transform of a skinned mesh's own
  // node and places the mesh by its joints.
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
      w.Vec3(nodes[n].Translation);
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
  // Same order as the matrices and the joint numbers in the vertices; changing one list alone
  // would bind vertices to wrong joints.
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
  // The empty object is enough: the extension has no settings, and its presence switches lighting
  // off.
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

  if (!samplers.empty()) {
    json.Key("animations");
    json.BeginArray();
    for (size_t a = 0; a < samplers.size(); ++a) {
      json.BeginObject();
      json.Key("name");
      json.String(animations[a].Name);
      json.Key("samplers");
      json.BeginArray();
      // No interpolation is given, so glTF's default applies: linear, and for rotations along the
      // shorter arc.
      for (const TSamplerOut& s : samplers[a]) {
        json.BeginObject();
        json.Key("input");
        json.Integer(int64_t(s.Input));
        json.Key("output");
        json.Integer(int64_t(s.Output));
        json.EndObject();
      }
      json.EndArray();
      json.Key("channels");
      json.BeginArray();
      for (const TChannelOut& c : channelsOut[a]) {
        json.BeginObject();
        json.Key("sampler");
        json.Integer(int64_t(c.Sampler));
        json.Key("target");
        json.BeginObject();
        json.Key("node");
        json.Integer(c.Node);
        json.Key("path");
        json.String(c.Path);
        json.EndObject();
        json.EndObject();
      }
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
  }

  w.WriteAccessors();
  json.EndObject();
  return AssembleGlb(json.Text(), w.Bin.Bytes());
}
