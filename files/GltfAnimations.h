#pragma once
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "files/GltfBuffers.h"
#include "files/GltfScene.h"

// The animations: their accessors laid out from the plans, their JSON, and their
// samples written into the BIN chunk as each tag is sampled again.

struct TGltfAnimationOut {
  size_t InputView = SIZE_MAX;                      // the sample times, or {0, length} for a tag at rest
  std::vector<size_t> OutputViews;                  // exact: per moving key; flat: rotation, translation per channel
  std::vector<std::pair<size_t, size_t>> Samplers;  // input and output accessors
  size_t RestSampler = SIZE_MAX;
};

// Per plan, its accessors laid out after those already in `bin`. Every node a
// tag leaves at rest shares one constant identity sampler of the whole file.
std::vector<TGltfAnimationOut> LayAnimations(const TGltfScene& scene, TBinLayout& bin);

// "animations", when there are any.
void WriteAnimations(TJsonWriter& json, const TGltfScene& scene, const std::vector<TGltfAnimationOut>& outs);

// The samples of every animation into the chunk, each tag sampled again (and so
// told to the progress) as its accessors are filled.
void FillAnimations(std::span<uint8_t> chunk, TGltfScene& scene, const TBinLayout& bin,
                    const std::vector<TGltfAnimationOut>& outs);
