#pragma once
#include <cstddef>
#include <utility>
#include <vector>

#include "files/GltfBuffers.h"
#include "files/GltfScene.h"

// The animations: their accessors laid out from the plans, their JSON, and their
// samples streamed into the BIN chunk as each tag is sampled again.
//
// The layout: an accessor per distinct list of sample times (animations with the
// same times share it, and so do the nodes a tag leaves at rest, at {0}), the
// constant identities, then one view per animation that holds the outputs of all
// its samplers one after the other (exact: a rotation per moving key; flat: the
// rotations, then the translations, of each joint).

struct TGltfAnimationOut {
  size_t View = SIZE_MAX;                           // its samples; none for a tag at rest
  std::vector<std::pair<size_t, size_t>> Samplers;  // input and output accessors
  bool HasRest = false;  // exact: sampler 0 holds the identity, for every node the tag leaves at rest
};

struct TGltfAnimationsLayout {
  std::vector<TGltfAnimationOut> Outs;  // per plan
  std::vector<int> ViewOwner;           // per view of the layout: the animation that writes it, or -1
};

// The accessors of every plan, laid out after those already in `bin`. The times
// are held in `scene`, which must outlive the chunk's writing.
TGltfAnimationsLayout LayAnimations(const TGltfScene& scene, TBinLayout& bin);

// "animations", when there are any.
void WriteAnimations(TJsonWriter& json, const TGltfScene& scene, const TGltfAnimationsLayout& layout);

// The samples of animation `a` into its view, the tag sampled again (and so told
// to the progress); no more than one sampler's output is held at once.
void StreamAnimation(TGlbStream& out, TGltfScene& scene, const TBinLayout& bin, const TGltfAnimationsLayout& layout,
                     size_t a);
