#include "files/RigFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "files/CellFile.h"
#include "files/SksFile.h"
#include "model/Latin1.h"

// Angles are copied to and from the file as one 12-byte block, with the bone cell directly behind
// at offset 12; padding or a wider field would break both directions.
static_assert(sizeof(TBoneAngles) == 12, "a TBoneAngles is three float cells in a row");

namespace {

constexpr int32_t kMaxMs = 65535;

std::string TagName(const TAnimData& anim, int p, int t) {
  return "Tag " + DecimalText(t) + " of body part \"" + Latin1ToUtf8(anim.BodyPartName(p)) + "\"";
}

// The file cannot hold lengths and times outside 0..65535 ms: refused before writing.
void CheckTagTimes(const TAnimData& anim) {
  for (int p = 0; p < anim.BodyPartCount(); ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const std::optional<TTag>& tag = anim.Tag(p, t);
      if (!tag) continue;
      if (tag->Duration > kMaxMs)
        throw TFormatError(TagName(anim, p, t) + " is longer than 65535 ms and cannot be saved.");
      if (tag->Duration < 0)
        throw TFormatError(TagName(anim, p, t) + " has a negative length and cannot be saved.");
      if (tag->KeyFrameCount > TTag::kMaxKeyFrames) throw std::logic_error("TTag holds too many key frames");
      for (int k = 0; k < tag->KeyFrameCount; ++k) {
        const TKeyFrame& frame = tag->KeyFrames[k];
        if (frame.Time > kMaxMs)
          throw TFormatError(TagName(anim, p, t) + " has a key frame after 65535 ms and cannot be saved.");
        if (frame.Time < 0)
          throw TFormatError(TagName(anim, p, t) + " has a key frame before 0 ms and cannot be saved.");
      }
    }
}


uint64_t TagCells(const TAnimData& anim) {
  uint64_t cells = 0;
  for (int p = 0; p < anim.BodyPartCount(); ++p) {
    cells += 1;
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      cells += 1;
      if (const std::optional<TTag>& tag = anim.Tag(p, t))
        for (int k = 0; k < tag->KeyFrameCount; ++k) cells += 1 + 4 * uint64_t{tag->KeyFrames[k].RotationCount()};
    }
  }
  return cells;
}

// The part name is passed in because, while loading, `anim` still holds the names of the previous
// model.
[[noreturn]] void Damaged(int t, const std::string& partName, const std::string& what) {
  throw TFormatError("The file is damaged: tag " + DecimalText(t) + " of body part \"" +
                     Latin1ToUtf8(partName) + "\" " + what + ".");
}

}  // namespace

std::vector<uint8_t> EncodeRig(const TAnimData& anim) {
  if (!anim.SkinnedModel) throw std::logic_error("no model");
  const TRig& body = *anim.SkinnedModel;
  CheckSksBodyLimits(body);
  CheckTagTimes(anim);
  TCellWriter writer;
  writer.ReserveCells(1 + PackedTextCells(anim.ScriptIdentifier.size()) + SksBodyCells(body) + TagCells(anim));
  writer.WriteCell(kRigMagic);
  writer.WritePackedText(anim.ScriptIdentifier);
  EncodeSksBody(writer, body);
  for (int p = 0; p < anim.BodyPartCount(); ++p) {
    writer.WriteByteCount(anim.TagCounts[p]);
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const std::optional<TTag>& tag = anim.Tag(p, t);
      // a tag added but never confirmed has no record yet: length 0, no key frames
      if (!tag) {
        writer.WritePair(0, 0);
        continue;
      }
      writer.WritePair(static_cast<uint16_t>(tag->Duration), tag->KeyFrameCount);
      for (int k = 0; k < tag->KeyFrameCount; ++k) {
        const TKeyFrame& frame = tag->KeyFrames[k];
        // (time, R), then per rotation three float cells and (bone, 0)
        uint8_t* out = writer.Section(1 + uint64_t{4} * frame.RotationCount());
        const uint32_t head = static_cast<uint16_t>(frame.Time) | uint32_t{frame.RotationCount()} << 16;
        std::memcpy(out, &head, 4);
        out += 4;
        const std::span<const TBoneAngles> angles = frame.RotationAngles();
        const std::span<const uint16_t> bones = frame.RotationBones();
        for (size_t j = 0; j < angles.size(); ++j) {
          const uint32_t bone = bones[j];
          std::memcpy(out, &angles[j], 12);
          std::memcpy(out + 12, &bone, 4);
          out += 16;
        }
      }
    }
  }
  return writer.TakeBytes();
}

namespace {

// Checks the key frames of a tag in file order, from `reader` on, and throws what
// the first broken one breaks: cells that end early, or a rotation of a bone the
// rig does not have.
void CheckKeyFrames(TCellReader reader, int keyFrames, size_t boneCount, int t, const std::string& partName) {
  for (int k = 0; k < keyFrames; ++k) {
    const uint16_t rotations = reader.ReadPair().Second;
    // per rotation three float cells and (bone, 0)
    const uint8_t* cells = reader.TakeCells(uint64_t{4} * rotations);
    for (const uint8_t* cell = cells; cell != cells + 16 * rotations; cell += 16) {
      uint16_t bone;
      std::memcpy(&bone, cell + 12, sizeof bone);
      if (bone >= boneCount)
        Damaged(t, partName,
                "turns bone " + DecimalText(bone) + ", but there are only " +
                    DecimalText(static_cast<int64_t>(boneCount)));
    }
  }
}

// The tags of every body part, from `reader` on, into rows of 256 slots a body part.
void ReadTags(TCellReader& reader, size_t boneCount, size_t partCount, std::span<const std::string> partNames,
              std::array<uint8_t, 256>& tagCounts, std::vector<std::optional<TTag>>& tagRows) {
  tagRows.resize(partCount * 256);
  std::array<uint16_t, TTag::kMaxKeyFrames> rotationCounts;
  for (size_t p = 0; p < partCount; ++p) {
    const std::string& partName = partNames[p];
    const uint8_t tagCount = reader.ReadByteCount();
    reader.Require(tagCount);  // a tag takes at least one cell
    tagCounts[p] = tagCount;
    for (int t = 0; t < tagCount; ++t) {
      const TPair head = reader.ReadPair();
      if (head.Second > TTag::kMaxKeyFrames)
        Damaged(t, partName, "has " + DecimalText(head.Second) + " key frames, but a tag holds at most 256");
      reader.Require(head.Second);  // a key frame takes at least one cell
      const int keyFrames = head.Second;
      // The rotation counts come first, so that the tag's key frames and rotations
      // are made in one allocation: a walk over the key frames' first cells, which
      // only notes whether the cells end early. The rotations' bones are checked
      // while they are copied; where either finds something broken, the key frames
      // are checked again in file order for the error to throw.
      const std::span<const uint8_t> rest = reader.Rest();
      size_t at = 0;
      bool complete = true;
      for (int k = 0; k < keyFrames; ++k) {
        if (rest.size() - at < 4) {
          complete = false;
          break;
        }
        const uint16_t rotations = static_cast<uint16_t>(rest[at + 2] | (rest[at + 3] << 8));
        at += 4;
        if ((rest.size() - at) / 16 < rotations) {
          complete = false;
          break;
        }
        at += size_t{16} * rotations;
        rotationCounts[k] = rotations;
      }
      if (!complete) CheckKeyFrames(reader, keyFrames, boneCount, t, partName);
      TTag& tag = tagRows[p * 256 + t].emplace();
      tag.Duration = head.First;  // widened with zeros
      tag.KeyFrameCount = head.Second;
      tag.KeyFrames.ResizeForOverwrite(std::span(rotationCounts).first(keyFrames));
      const uint8_t* cells = rest.data();
      uint16_t highestBone = 0;
      for (int k = 0; k < keyFrames; ++k) {
        TKeyFrame& frame = tag.KeyFrames[k];
        frame.Time = static_cast<uint16_t>(cells[0] | (cells[1] << 8));
        const size_t rotations = rotationCounts[k];
        cells += 4;
        TBoneAngles* angles = frame.RotationAngles().data();
        uint16_t* bones = frame.RotationBones().data();
        for (size_t j = 0; j < rotations; ++j, cells += 16) {
          uint16_t bone;
          std::memcpy(angles + j, cells, sizeof(TBoneAngles));
          std::memcpy(&bone, cells + 12, sizeof bone);
          bones[j] = bone;
          highestBone = std::max(highestBone, bone);
        }
      }
      if (keyFrames > 0 && highestBone >= boneCount) CheckKeyFrames(reader, keyFrames, boneCount, t, partName);
      reader.Skip(at / 4);
    }
  }
}

}  // namespace

bool ParseModelFile(std::span<const uint8_t> bytes, TAnimData& anim) {
  TCellReader reader(bytes);
  if (reader.ReadCell() != kRigMagic) return false;
  std::string identifier = reader.ReadPackedText();
  auto rig = std::make_unique<TRig>(TSkeleton::kByCount);
  std::vector<TVec3> posed;
  std::array<uint8_t, 256> tagCounts{};
  // the tags are read into rows of their own, 256 slots a body part, and moved into
  // TagTable once the whole file has been read; they follow the body, and are read
  // by the lane that reads its bones while the others copy the mesh
  std::vector<std::optional<TTag>> tagRows;
  const float height = DecodeSksBody(
      reader, *rig,
      {.PosedVertices = &posed,
       .AfterBody = [&](TCellReader& after, size_t boneCount, size_t partCount, std::span<const std::string> names) {
         ReadTags(after, boneCount, partCount, names, tagCounts, tagRows);
       }});

  const size_t partCount = rig->Skeleton.BodyPartCount;
  anim.TakeRig(std::move(rig), std::move(posed), height);
  anim.TagCounts = tagCounts;
  for (size_t p = 0; p < partCount; ++p)
    for (int t = 0; t < tagCounts[p]; ++t) anim.TagTable[p * 256 + t] = std::move(tagRows[p * 256 + t]);
  anim.ScriptIdentifier = std::move(identifier);
  return true;
}

std::string RigExtensionRule(const std::string& path) { return WithExtension(path, "RIG"); }
