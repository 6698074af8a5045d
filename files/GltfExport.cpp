#include "files/GltfExport.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "files/GlbWriter.h"
#include "files/GltfAnimations.h"
#include "files/GltfObjects.h"
#include "files/GltfScene.h"
#include "platform/Errors.h"

namespace {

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

// The file's size from the scene's counts, before the work: the BIN chunk as it
// will be laid out, the JSON at most as long as its numbers' largest digits allow.
uint64_t EstimateBytes(const TGltfScene& scene) {
  const TGltfExportInput& input = *scene.Input;
  const size_t glVertices = scene.Pairs.size();
  const size_t jointCount = scene.JointNodes.size();
  const size_t channels = scene.Channels.size();
  const size_t nodes = scene.Nodes.size();
  uint64_t bin = 0, views = 0, accessors = 0, samplerEntries = 0, channelEntries = 0, animationText = 0;
  uint64_t mostSamplers = 1, mostSamples = 1;
  const auto view = [&](uint64_t size) {
    bin = ((bin + 3) & ~uint64_t(3)) + size;
    ++views;
  };
  for (const uint64_t size : {uint64_t(12), uint64_t(8), uint64_t(scene.WideJoints ? 8 : 4), uint64_t(16)})
    view(size * glVertices);
  view(uint64_t(scene.WideIndices ? 4 : 2) * scene.Indices.size());
  view(64 * uint64_t(jointCount));
  accessors += 6;
  bool rest = false, stillPair = false;
  for (size_t a = 0; a < scene.Plans.size(); ++a) {
    const TGltfAnimationPlan& plan = scene.Plans[a];
    animationText += 64 + 6 * scene.Tags[a].Name.size();  // each byte at worst \u00XX
    uint64_t samplers = 1;
    if (input.Flat) {
      view(4 * plan.Count);
      for (size_t c = 0; c < channels; ++c) view(16 * plan.Count), view(12 * plan.Count);
      accessors += 1 + 2 * channels;
      samplers = 2 * channels;
      channelEntries += 2 * channels;
    } else {
      channelEntries += channels;
      if (plan.Moving.empty()) {
        rest = rest || plan.Count == 1;
        stillPair = stillPair || plan.Count == 2;
        if (plan.Count == 2) view(8), ++accessors;
      } else {
        view(4 * plan.Count);
        for (size_t m = 0; m < plan.Moving.size(); ++m) view(16 * plan.Count);
        accessors += 1 + plan.Moving.size();
        rest = rest || plan.Moving.size() < scene.Keys.size();
        samplers = plan.Moving.size() + (plan.Moving.size() < scene.Keys.size() ? 1 : 0);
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
  for (const TGltfNode& node : scene.Nodes)
    nodeText += 13 + node.Name.size() + (node.HasTranslation ? 19 + TranslationText(node.Translation) : 0) +
                (node.Children.empty() ? 0 : 15 + node.Children.size() * (Digits(nodes) + 1));
  // min and max of one component: the positions' three and every animation's times
  const uint64_t bounded = 1 + scene.Plans.size() + (rest ? 1 : 0);
  const uint64_t json = 2048 + nodeText + jointCount * (Digits(nodes) + 1) +
                        accessors * (62 + Digits(views) + Digits(mostSamples)) + bounded * 48 + 66 +
                        views * (56 + 2 * Digits(bin)) + animationText + samplerEntries * (21 + 2 * Digits(accessors)) +
                        channelEntries * (53 + Digits(mostSamplers) + Digits(nodes));
  return GlbSize(json, bin);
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

std::vector<uint8_t> ExportGltf(const TGltfExportInput& input) {
  TGltfScene scene = BuildGltfScene(input);
  const uint64_t estimate = EstimateBytes(scene);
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

  // the BIN chunk's layout, in the order of its views: the mesh, the animations, the image
  TBinLayout bin;
  TGltfMeshData mesh;
  LayMesh(scene, bin, mesh);
  const std::vector<TGltfAnimationOut> animations = LayAnimations(scene, bin);
  const bool textured = !input.Png.empty();
  const size_t imageView = textured ? bin.Held(input.Png, kGlNoTarget) : SIZE_MAX;

  TJsonWriter json(std::move(buffer));
  json.BeginObject();
  WriteAsset(json);
  WriteNodes(json, scene);
  WriteSkin(json, scene, mesh);
  WriteMesh(json, mesh);
  WriteMaterial(json, textured);
  if (textured) WriteImage(json, imageView);
  WriteAnimations(json, scene, animations);
  WriteBuffers(json, bin);
  json.EndObject();

  return FinishGlb(std::move(json), bin.Bytes(), [&](std::span<uint8_t> chunk) {
    bin.FillHeld(chunk);
    FillAnimations(chunk, scene, bin, animations);
  });
}

uint64_t EstimateGltfSize(const TGltfExportInput& input) { return EstimateBytes(BuildGltfScene(input)); }
