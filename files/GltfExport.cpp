/*
 * Turns an animated model into a GLB in two passes. The constructor builds the scene, refuses it
 * on an estimate of its size, lays mesh, animations and image into one binary layout, and runs the
 * JSON through a counting writer for its length. Write then repeats the same JSON into the stream
 * and fills the views in index order, so the state must describe the same document both times. The
 * memory and file exports differ in the sink they pass, and EstimateGltfSize ends at the estimate.
 */
#include "files/GltfExport.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <stdexcept>

#include "files/GlbWriter.h"
#include "files/GltfAnimations.h"
#include "files/GltfObjects.h"
#include "files/GltfScene.h"
#include "platform/Errors.h"
#include "platform/SafeWrite.h"

namespace {

// The characters of a translation's three numbers as the JSON writes them.
uint64_t TranslationText(const TVec3d& v) {
  // Counts the digits, signs and points alone: (0, 1.5, -2) gives 1 + 3 + 2 = 6. The brackets and
  // commas are in the caller's constant.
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
  // Starts at 1 so that 0 counts as one digit; 1234 is divided three times and gives 4.
  uint64_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// "5.1 GB", "43.2 MB": decimal units, one decimal, the same in every locale.
std::string SizeText(uint64_t bytes) {
  // The switch lies where rounding would otherwise print 1000.0 MB: 999'949'999 bytes give 9999
  // tenths, "999.9 MB", and one byte more gives 10 tenths of the larger unit, "1.0 GB".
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
    // The same rounding as TBinLayout::View; the two must stay in step, or the estimate drifts
    // from the real layout.
    bin = ((bin + 3) & ~uint64_t(3)) + size;
    ++views;
  };
  // Bytes per vertex of the four vertex views. The third holds four joint numbers, of one byte
  // each or of two when WideJoints is set.
  for (const uint64_t size : {uint64_t(12), uint64_t(8), uint64_t(scene.WideJoints ? 8 : 4), uint64_t(16)})
    view(size * glVertices);
  view(uint64_t(scene.WideIndices ? 4 : 2) * scene.Indices.size());
  // One 4x4 matrix of floats per joint, 16 * 4 = 64 bytes.
  view(64 * uint64_t(jointCount));
  // One for each of the six views so far: four per vertex, the indices and the matrices.
  accessors += 6;
  // the shared times and identities, then a view per animation of all its outputs
  uint64_t outputs = 0;
  bool identityTwice = false;
  for (const std::vector<float>& list : scene.TimeLists) view(4 * list.size()), ++accessors;
  if (scene.RestTimes != SIZE_MAX) view(16), ++accessors;
  for (size_t a = 0; a < scene.Plans.size(); ++a) {
    const TGltfAnimationPlan& plan = scene.Plans[a];
    animationText += 64 + 6 * scene.Tags[a].Name.size();  // each byte at worst \u00XX
    uint64_t samplers = 1, these = 0;
    if (input.Flat) {
      these = 2 * channels;
      // A sample is a rotation of four floats and a translation of three, 16 + 12 = 28 bytes,
      // which is also why each entry of Channels counts for two samplers and two channels.
      view(28 * plan.Count * channels);
      samplers = these;
      channelEntries += 2 * channels;
    } else {
      channelEntries += channels;
      // A tag that moves nothing gets no view of its own and keeps the one sampler set above. With
      // two samples it needs two identities in a row, which are counted once after the loop
      // however many tags share them.
      if (plan.Moving.empty()) {
        identityTwice = identityTwice || plan.Count == 2;
      } else {
        these = plan.Moving.size();
        view(16 * plan.Count * these);
        // The extra sampler serves the keys this tag leaves at rest: 3 moving keys out of 5 make 4
        // samplers, while 5 out of 5 make 5.
        samplers = these + (plan.Moving.size() < scene.Keys.size() ? 1 : 0);
      }
    }
    accessors += these;
    outputs += these;
    samplerEntries += samplers;
    mostSamplers = std::max(mostSamplers, samplers);
    mostSamples = std::max<uint64_t>(mostSamples, plan.Count);
  }
  if (identityTwice) view(32), ++accessors;
  if (!input.Png.empty()) view(input.Png.size());
  // each entry's text with its numbers at their most digits
  uint64_t nodeText = 0;
  // Translations are measured exactly, while each child index is charged the digits of the node
  // count plus a comma.
  for (const TGltfNode& node : scene.Nodes)
    nodeText += 13 + node.Name.size() + (node.HasTranslation ? 19 + TranslationText(node.Translation) : 0) +
                (node.Children.empty() ? 0 : 15 + node.Children.size() * (Digits(nodes) + 1));
  // min and max of one component: the positions' three and every list of times
  const uint64_t bounded = 1 + scene.TimeLists.size();
  // Numbers are charged at the width of the largest value of their kind: among 1200 nodes, a
  // reference to node 7 counts as 4 digits. This leans the estimate upward, so a model close to
  // the limit may be refused although its file would just fit.
  const uint64_t json = 2048 + nodeText + jointCount * (Digits(nodes) + 1) +
                        accessors * (62 + Digits(views) + Digits(mostSamples)) + outputs * (14 + Digits(bin)) +
                        bounded * 48 + 66 +
                        views * (56 + 2 * Digits(bin)) + animationText + samplerEntries * (21 + 2 * Digits(accessors)) +
                        channelEntries * (53 + Digits(mostSamplers) + Digits(nodes));
  return GlbSize(json, bin);
}

}  // namespace

// Only the last four characters are compared, so "model.GLB" stays as it is and "model.gltf"
// becomes "model.gltf.glb". The lowering covers ASCII letters alone and does not depend on the
// locale.
std::string GltfExtensionRule(const std::string& chosen) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (chosen.size() >= 4) {
    std::string end = chosen.substr(chosen.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), lower);
    if (end == ".glb") return chosen;
  }
  return chosen + ".glb";
}

// What the constructor prepares and Write reads. Held views in Bin are spans, not copies, so the
// data they point into, such as the sample times in Scene, has to stay in place beside it until
// the last Write.
struct TGltfExport::TState {
  TGltfScene Scene;
  TBinLayout Bin;  // in the order of its views: the mesh, the animations, the image
  TGltfMeshData Mesh;
  TGltfAnimationsLayout Animations;
  size_t ImageView = SIZE_MAX;
  uint64_t JsonLength = 0;
  uint64_t Size = 0;
  bool Written = false;
};

namespace {

// The JSON document: written once counted, for the file's size, and once more
// into the file, so that it is never whole in memory.
void WriteDocument(TJsonWriter& json, const TGltfScene& scene, const TGltfMeshData& mesh,
                   const TGltfAnimationsLayout& animations, const TBinLayout& bin, size_t imageView) {
  const bool textured = imageView != SIZE_MAX;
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
}

}  // namespace

TGltfExport::TGltfExport(const TGltfExportInput& input) : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.Scene = BuildGltfScene(input);
  // Comes before the layout, so that a model far too large is refused without the work of laying
  // it out.
  const uint64_t estimate = EstimateBytes(s.Scene);
  if (estimate > kMaxGlbBytes)
    throw TFormatError("The glTF file would be " + SizeText(estimate) + ", more than a GLB can hold (4 GiB). " +
                       input.TooLargeAdvice);
  LayMesh(s.Scene, s.Bin, s.Mesh);
  s.Animations = LayAnimations(s.Scene, s.Bin);
  if (!input.Png.empty()) s.ImageView = s.Bin.Held(input.Png, kGlNoTarget);
  // Gives views added since LayAnimations an owner of -1, so that Write can look up any view
  // index.
  s.Animations.ViewOwner.resize(s.Bin.Views().size(), -1);
  // A GLB states the length of its JSON chunk ahead of the text, so the length has to be known
  // before streaming starts.
  TJsonWriter counted = TJsonWriter::Counting();
  WriteDocument(counted, s.Scene, s.Mesh, s.Animations, s.Bin, s.ImageView);
  s.JsonLength = counted.Size();
  s.Size = GlbSize(s.JsonLength, s.Bin.Bytes());
}

// Defined here because unique_ptr needs the complete TState to delete it.
TGltfExport::~TGltfExport() = default;

uint64_t TGltfExport::Size() const { return state_->Size; }

void TGltfExport::Write(const TByteSink& sink) {
  TState& s = *state_;
  // The flag is set before any output, so a Write that an exception cut short also makes the next
  // one restart the scene.
  if (s.Written) s.Scene.RestartWriting();
  s.Written = true;
  TGlbStream out(sink, s.JsonLength, s.Bin.Bytes());
  TJsonWriter json([&](std::string_view piece) { out.PutJson(piece); });
  WriteDocument(json, s.Scene, s.Mesh, s.Animations, s.Bin, s.ImageView);
  // Hands over the text the writer still buffers; it must reach the stream before the first byte
  // of a view.
  json.Flush();
  // Index order is also offset order, which suits a stream that only moves forward.
  for (size_t v = 0; v < s.Bin.Views().size(); ++v) {
    if (s.Bin.IsHeld(v))
      s.Bin.WriteHeld(out, v);
    else if (s.Animations.ViewOwner[v] >= 0)
      StreamAnimation(out, s.Scene, s.Bin, s.Animations, size_t(s.Animations.ViewOwner[v]));
    else
      throw std::logic_error("a view that nothing writes");
  }
  out.ZerosTo(s.Bin.Bytes());
  out.Finish();
}

std::vector<uint8_t> ExportGltf(const TGltfExportInput& input) {
  TGltfExport glb(input);
  std::vector<uint8_t> bytes;
  try {
    // Reserving the whole size up front spares the inserts a reallocation, during which the old
    // and the new buffer would exist together.
    bytes.reserve(size_t(glb.Size()));
  } catch (const std::bad_alloc&) {
    throw TFormatError("There is not enough memory to export the glTF file (" + SizeText(glb.Size()) + ").");
  }
  glb.Write([&](std::span<const uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
  return bytes;
}

void ExportGltfFile(const TGltfExportInput& input, const std::string& path) {
  TGltfExport glb(input);
  WriteFileSafely(path, glb.Size(), [&](const TByteSink& sink) { glb.Write(sink); });
}

// Makes no layout and does not test the limit, so the result can exceed kMaxGlbBytes.
uint64_t EstimateGltfSize(const TGltfExportInput& input) { return EstimateBytes(BuildGltfScene(input)); }
