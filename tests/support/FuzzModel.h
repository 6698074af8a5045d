#pragma once
// An animated model made from a fuzzer's bytes, for the glTF export's round trip.
// Bytes that begin with the RIG magic are read as a RIG file by the real reader
// (a file it refuses makes no model). Any other bytes describe a small model
// directly, every size and index taken modulo its table so that each input makes
// one: up to 16 vertices, 9 skeleton vertices, 8 bones linking up to 5 vertices
// each (repeats allowed) in up to 3 body parts, up to 2 tags a part, up to 996 ms
// long or past 60 s, with up to 4 key frames at any time from -40 to 980 ms (none
// at 0, several at one time, past the tag's end), half of all angles exactly 0, the
// others up to 635 degrees either way. The first byte chooses the piece, a texture,
// coordinates up to 8 or up to 1024, and key frames that list bones of their own
// (any, even past the bone table) instead of their body part's. Past the end of
// the bytes every byte reads as 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/CellFile.h"
#include "files/RigFile.h"
#include "model/AnimData.h"
#include "support/RigBuilder.h"
#include "platform/Errors.h"

namespace fuzzmodel {

struct TFuzzModel {
  TAnimData Anim;
  bool FromRig = false;
  double PieceDegrees = 120;  // the exact form's largest turn between two samples
  bool Png = false;           // embed a texture
};

class TByteSource {
 public:
  explicit TByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t Next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  // 0 .. n-1
  uint16_t Below(unsigned n) { return uint16_t(Next() % n); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// the --piece values worth trying: the default, what linear importers need, and
// both ends of the allowed range
inline constexpr double kPieces[8] = {120, 2, 45, 90, 179.5, 10, 60, 0.75};

inline std::optional<TFuzzModel> ModelFromBytes(std::span<const uint8_t> bytes) {
  TFuzzModel out;
  if (bytes.size() >= 4 && std::equal(kRigMagic.begin(), kRigMagic.end(), bytes.begin())) {
    out.FromRig = true;
    try {
      if (!ParseModelFile(bytes, out.Anim)) return std::nullopt;
    } catch (const TIoError&) {
      return std::nullopt;
    } catch (const TFormatError&) {
      return std::nullopt;
    }
    return out;
  }

  TByteSource in(bytes);
  const uint8_t flags = in.Next();
  out.PieceDegrees = kPieces[flags & 7];
  out.Png = (flags & 8) != 0;
  const bool ragged = (flags & 16) != 0;           // key frames that list bones of their own
  const float scale = (flags & 32) ? 8.0f : 1 / 16.0f;  // coordinates up to 1024 or up to 8
  const auto coordinate = [&] { return float(int8_t(in.Next())) * scale; };

  rigbuilder::TRigSpec r;
  const uint16_t vertexCount = uint16_t(3 + in.Below(14));
  const uint16_t texVertexCount = uint16_t(1 + in.Below(8));
  const uint16_t faceCount = uint16_t(1 + in.Below(12));
  const uint16_t skelCount = uint16_t(1 + in.Below(9));
  const uint16_t boneCount = in.Below(9);
  const uint8_t partCount = uint8_t(1 + in.Below(3));
  r.Parts.resize(partCount);
  for (int v = 0; v < vertexCount; ++v) r.Vertices.push_back({coordinate(), coordinate(), coordinate()});
  for (int t = 0; t < texVertexCount; ++t) r.TexVertices.push_back({in.Next() / 255.0f, in.Next() / 255.0f, 0});
  for (int f = 0; f < faceCount; ++f) {
    r.Faces.push_back({in.Below(vertexCount), in.Below(vertexCount), in.Below(vertexCount)});
    r.TexFaces.push_back({in.Below(texVertexCount), in.Below(texVertexCount), in.Below(texVertexCount)});
  }
  for (int s = 0; s < skelCount; ++s) r.SkelVertices.push_back({coordinate(), coordinate(), coordinate()});
  std::vector<uint8_t> partOf(boneCount);
  for (int b = 0; b < boneCount; ++b) {
    const uint16_t start = in.Below(skelCount);
    const uint16_t end = in.Below(skelCount);
    std::vector<uint16_t> links(in.Below(6));
    for (uint16_t& link : links) link = in.Below(vertexCount);
    r.Bones.push_back({start, end, links});
    partOf[b] = uint8_t(in.Below(partCount + 1u));  // 0: in no part
    if (partOf[b]) r.Parts[partOf[b] - 1].Bones.push_back(uint16_t(b));
  }

  // names of two 8-bit characters: quotes, backslashes and control characters too
  for (int p = 0; p < partCount; ++p) {
    std::string name{'P'};
    for (int i = 0; i < 2; ++i)
      if (const char c = char(in.Next())) name += c;
    r.Parts[p].Name = name;
  }
  out.Anim = rigbuilder::MakeAnim(r);
  TAnimData& anim = out.Anim;
  const auto angle = [&] {
    const uint8_t b = in.Next();
    return (b & 1) ? float(int8_t(b)) * 5.0f * 3.14159265358979f / 180 : 0.0f;
  };
  for (int p = 0; p < partCount; ++p) {
    const std::vector<uint16_t>& partBones = r.Parts[p].Bones;
    anim.TagCounts[p] = uint8_t(in.Below(3));
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      std::optional<TTag> tag(std::in_place);
      const uint8_t length = in.Next();
      tag->Duration = length * 4 + (length >= 250 ? 60000 : 0);
      tag->KeyFrameCount = in.Below(5);
      for (int k = 0; k < tag->KeyFrameCount; ++k) {
        TKeyFrame& frame = tag->KeyFrames[k];
        const uint8_t time = in.Next();
        frame.Time = k == 0 && time % 4 == 0 ? 0 : int32_t(time) * 4 - 40;
        std::vector<uint16_t> bones = partBones;
        if (ragged) {
          bones.clear();
          for (int n = in.Below(4); n > 0; --n) bones.push_back(in.Below(boneCount + 2u));
        }
        std::vector<TBoneAngles> angles;
        for (size_t j = 0; j < bones.size(); ++j) angles.push_back({angle(), angle(), angle()});
        frame.SetRotations(bones, angles);
      }
      anim.Tag(p, t) = std::move(tag);
    }
  }
  return out;
}

}  // namespace fuzzmodel
