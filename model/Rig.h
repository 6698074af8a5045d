#pragma once
#include "model/Mesh.h"
#include "model/Skeleton.h"

// The rig both modes work on: the textured mesh and the skeleton that moves it,
// with the bones' links and body parts. The modeller edits it; the animation
// editor poses it and keeps its tags beside it. Body part k (1 to
// BodyPartCount) is named by Skeleton.BodyPartNames[k] in both.
struct TRig {
  TMesh Mesh;
  TSkeleton Skeleton;
};
