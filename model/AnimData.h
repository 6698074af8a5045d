#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/Skeleton.h"
#include "model/Vec.h"

// One angle triple per bone, radians. The order is the order of every file and list.
struct TBoneAngles {
  float Angle1 = 0;  // field "XOY:", turns the y-z plane
  float Angle2 = 0;  // field "YOZ:", turns the x-z plane
  float Angle3 = 0;  // field "XOZ:", turns the x-y plane
  friend bool operator==(const TBoneAngles&, const TBoneAngles&) = default;
};

// The animation editor's model: mesh, skeleton and the current pose.
// Invariants: every array holds exactly its count of entries; BoneAngles has
// BoneCount entries and PosedVertices VertexCount entries; the links of every bone
// live in LinkPool. Readers check every
// index against its table before the model is used.
struct SkinnedMesh {
  uint16_t VertexCount = 0;
  uint16_t FaceCount = 0;
  uint16_t TexVertexCount = 0;
  std::vector<TVec3> Vertices;
  std::vector<TFace> Faces;
  std::vector<TVec3> TexVertices;
  std::vector<TFace> TexFaces;
  uint16_t SkelVertexCount = 0;
  std::vector<TVec3> SkelVertices;
  uint16_t BoneCount = 0;
  std::vector<TBone> Bones;
  TLinkPool LinkPool;  // the links of every bone
  float Scale = 0;
  std::vector<TBoneAngles> BoneAngles;
  std::vector<TVec3> PosedVertices;  // rebuilt by ComputePose, never saved

  // Bone b (below Bones.size()) gets exactly `links`.
  void SetLinks(size_t b, std::span<const uint16_t> links) { LinkPool.Assign(Bones, b, links); }
};

// One key frame: the angles of every bone of the tag's body part at one moment.
// RotationAngles and RotationBones run in parallel with RotationCount entries each,
// in the order of the body part's bone list (ascending bone index).
struct TKeyFrame {
  uint16_t RotationCount = 0;
  std::vector<TBoneAngles> RotationAngles;
  std::vector<uint16_t> RotationBones;
  int32_t Time = 0;  // milliseconds from the start of the tag
};

// Room for a tag's key frames, indexed like a fixed table of TTag::kMaxKeyFrames
// entries. Entries are made when first written, each on its own, so a tag costs
// only what it holds (an empty one allocates nothing here): a file of many empty
// tags or key frames cannot make the reader allocate far beyond its size. An entry
// never moves once made, so `KeyFrames[2] = KeyFrames[1]` is safe.
class TKeyFrameTable {
 public:
  TKeyFrameTable() = default;
  TKeyFrameTable(const TKeyFrameTable& other) { *this = other; }
  TKeyFrameTable(TKeyFrameTable&&) noexcept = default;
  TKeyFrameTable& operator=(TKeyFrameTable&&) noexcept = default;
  TKeyFrameTable& operator=(const TKeyFrameTable& other) {
    if (this == &other) return *this;
    std::vector<std::unique_ptr<TKeyFrame>> copy;
    copy.reserve(other.items_.size());
    for (const auto& item : other.items_) copy.push_back(std::make_unique<TKeyFrame>(*item));
    items_ = std::move(copy);
    return *this;
  }

  TKeyFrame& operator[](size_t i) {
    while (i >= items_.size()) items_.push_back(std::make_unique<TKeyFrame>());
    return *items_[i];
  }
  const TKeyFrame& operator[](size_t i) const {
    static const TKeyFrame kNone{};
    return i < items_.size() ? *items_[i] : kNone;
  }

 private:
  std::vector<std::unique_ptr<TKeyFrame>> items_;
};

// A timed animation of one body part.
// Invariants: KeyFrameCount <= kMaxKeyFrames; a tag with key frames has KeyFrames[0]
// at Time 0; no two key frames share a Time; every key frame lists the same bones.
// KeyFrames are in creation order, not sorted by time.
struct TTag {
  static constexpr int kMaxKeyFrames = 256;
  int32_t Duration = 0;  // milliseconds
  uint16_t KeyFrameCount = 0;
  TKeyFrameTable KeyFrames;  // indices below kMaxKeyFrames
};

// The animation editor's tables, owned by its window.
struct TAnimData {
  static constexpr int kMaxBodyParts = 255;
  static constexpr int kMaxTags = 255;
  static constexpr int kMaxListedBones = 16384;

  std::unique_ptr<SkinnedMesh> SkinnedModel;  // absent until a reader creates it
  float AnimMaxHeight = 0;
  uint8_t AnimBodyPartCount = 0;
  std::array<std::string, 256> AnimBodyPartNames;  // entry k-1 is body part number k
  std::vector<uint8_t> AnimBoneBodyPart = std::vector<uint8_t>(65536, 0);
  std::array<uint8_t, 256> TagCounts{};
  // TagTable[p * 256 + t] is the stored tag t of body part index p; empty until
  // loaded from a RIG file or first confirmed with OK.
  std::vector<std::unique_ptr<TTag>> TagTable = std::vector<std::unique_ptr<TTag>>(256 * 256);
  std::string ScriptIdentifier;  // 8-bit characters as in the files

  std::unique_ptr<TTag>& Tag(int p, int t) { return TagTable[p * 256 + t]; }
  const std::unique_ptr<TTag>& Tag(int p, int t) const { return TagTable[p * 256 + t]; }
};
