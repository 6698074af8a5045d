#pragma once
#include <utility>

#include "model/Mesh.h"
#include "model/Skeleton.h"

// The rig both modes work on: the textured mesh and the skeleton that moves it,
// with the bones' links and body parts. The modeller edits it; the animation
// editor poses it and keeps its tags beside it. Body part k (1 to
// BodyPartCount) is named by Skeleton.BodyPartNames[k] in both, and a bone's
// part is Skeleton.BoneBodyPart[bone] (0 for none).
// The counts are those of the tables: the mesh's are 32-bit, as the modeller may
// hold a mesh larger than the files take (saving refuses it and names the count),
// the skeleton's are the files' 16 and 8 bits, which its editor never passes.
struct TRig {
  TMesh Mesh;
  TSkeleton Skeleton;

  TRig() = default;
  // A rig whose skeleton tables are sized by their counts (TSkeleton::kByCount).
  explicit TRig(TSkeleton::TByCount byCount) : Skeleton(byCount) {}
  TRig(TMesh mesh, TSkeleton skeleton) : Mesh(std::move(mesh)), Skeleton(std::move(skeleton)) {}
};
