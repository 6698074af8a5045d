#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "files/GltfExport.h"
#include "files/GltfSampling.h"

// What the glTF export writes, before any of it is written: the glTF vertices,
// the nodes and joints, the nodes the animations turn and how many samples each
// tag gets. The writers lay out and write the document's objects from it; the
// size estimate counts from it.

struct TVec3d {
  double x = 0, y = 0, z = 0;
};

struct TGltfNode {
  std::string Name;
  TVec3d Translation;
  bool HasTranslation = false;
  std::vector<uint32_t> Children;
};

// A node the animations turn.
struct TGltfChannelNode {
  uint32_t Node;
  uint16_t Bone;
  int AngleIndex;     // 0..2: rotation by that angle; -1: flat joint (rotation and translation)
  uint32_t Sequence;  // flat joint: its index in FlatSequences
};

struct TGltfTagRef {
  const TTag* Tag;
  std::string Name;  // the animation's: "<body part>/Tag <n>"
};

// One tag's animation as the first sampling found it.
struct TGltfAnimationPlan {
  size_t Count = 0;  // samples written
  float LastSeconds = 0;
  std::vector<uint32_t> Moving;  // exact form: the keys (indices) the tag turns, ascending
  size_t Times = 0;              // its samples' times: an index in TGltfScene::TimeLists
};

class TGltfScene {
 public:
  const TGltfExportInput* Input = nullptr;
  const TRig* Model = nullptr;

  // one glTF vertex per distinct pair, mesh vertex << 16 | texture vertex, first used first
  std::vector<uint32_t> Pairs;
  std::vector<uint32_t> Indices;  // three glTF vertices per triangle

  // node numbers: 0 the mesh, 1 the root joint, then the joints' nodes
  std::vector<TGltfNode> Nodes;
  std::vector<uint32_t> JointNodes;     // the skin's joints, the root joint first
  std::vector<TVec3d> IbmTranslations;  // per joint: its inverse bind matrix's translation
  std::vector<uint32_t> JointOfVertex;  // per mesh vertex: the joint that carries it
  std::vector<TGltfChannelNode> Channels;
  std::vector<std::vector<uint16_t>> FlatSequences;  // per flat joint: its bones, first applied first

  // the (bone, angle) pairs of the exact form's channels, first seen first: nodes of
  // one bone and axis share a sampler in each animation (the joints may hold a bone
  // many times)
  std::vector<uint32_t> Keys;     // bone * 3 + angle
  std::vector<int32_t> KeyIndex;  // per bone * 3 + angle: its index in Keys, or -1

  std::vector<TGltfTagRef> Tags;            // every stored tag, in the tag list's order
  std::vector<TGltfAnimationPlan> Plans;    // per tag; empty when nothing turns
  // The distinct lists of sample times, first used first: animations (and the
  // nodes a tag leaves at rest, at {0}) with the same times share one accessor.
  std::vector<std::vector<float>> TimeLists;
  size_t RestTimes = SIZE_MAX;  // the list {0} of the nodes a tag leaves at rest, when one does
  bool WideJoints = false;                  // JOINTS_0 16-bit
  bool WideIndices = false;                 // 32-bit indices

  // the rest start vertex of a bone in glTF axes; throws for one that is not a number
  TVec3d Pivot(uint16_t bone) const;
  // The samples of tag `tag`, told to the progress: every tag is sampled once for
  // the plans and once more as its samples are written, so that no more than one
  // tag's samples are held at once.
  TTagSamples Sample(size_t tag);
  // Each writing of the file samples every tag again: its reports go on from the
  // planning's, as the first writing's do.
  void RestartWriting() { samplings_ = int64_t(Tags.size()); }

 private:
  friend TGltfScene BuildGltfScene(const TGltfExportInput& input);
  size_t posable_ = 0;  // bones past the model's angles take none
  double piece_ = 0;    // the largest turn between two samples, in degrees
  int64_t samplings_ = 0;
};

// The scene of a model, or TFormatError for one the form cannot hold (all of
// ExportGltf's refusals but the file's size and memory).
TGltfScene BuildGltfScene(const TGltfExportInput& input);
