#pragma once
// The glTF export's round trip, shared by its fuzzer and the corpus test: a model
// is either refused with one of the exporter's reasons (and the reason holds), or
// written, and then the file reads back through our own glTF player with every
// buffer, view and accessor in bounds, finite numbers only, bounds equal to the
// data, the counts of the model (a glTF vertex per distinct corner pair, three
// indices a triangle, an animation per stored tag), and the player shows what the
// animation window poses: the rest pose, and every tag at whole milliseconds
// (every one of a short tag; key frames, their neighbours, midpoints and a spread
// of others of a long one, within a budget of poses for the whole model, smaller
// the more channels the player reads for each).
//
// The tolerance follows the model: float rounding grows with the coordinates and
// with the number of turns a vertex takes, and times are float seconds in the
// file, so a fast turn is off by its speed times a float step of the time. The
// flat form is exact at its samples only; between them it is off by about the
// square of its step. Anything beyond that is a fault. The flat form takes a
// sample every half degree a sequence of bones turns, and is left out where that
// would make more than kFlatSamples.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "animate/TagEditing.h"
#include "files/GltfExport.h"
#include "files/GltfSampling.h"
#include "model/Latin1.h"
#include "platform/Errors.h"
#include "rig/PoseCache.h"
#include "tests/support/FuzzModel.h"
#include "tests/support/GltfEvaluator.h"

namespace exportchecks {

struct TCheckResult {
  bool Exported = false;  // at least one form was written
  std::string Fault;      // "" when the export behaved
};

struct TVariant {
  bool Flat = false;
  double PieceDegrees = 120;
  std::span<const uint8_t> Png;
};

// What the comparison needs to know of the model.
struct TModelFacts {
  size_t Longest = 0;    // the most turns one mesh vertex of a triangle takes in the pose order
  size_t LongestOfAll = 0;  // the same of every mesh vertex: the flat form has a joint for each
  double Extent = 1;     // the largest coordinate of those vertices and of the bones' pivots, at least 1
  bool AnyAngleNotFinite = false;
  double LargestAngle = 0;  // radians, of the finite ones
};

inline TModelFacts FactsOf(const TAnimData& anim, std::span<const uint16_t> order) {
  const TRig& m = *anim.SkinnedModel;
  TModelFacts facts;
  const auto extend = [&](const TVec3& p) {
    for (const float c : {p.x, p.y, p.z})
      if (std::isfinite(c)) facts.Extent = std::max(facts.Extent, double(std::fabs(c)));
  };
  std::vector<size_t> turns(m.Mesh.Vertices.size(), 0);
  for (const uint16_t b : order) {
    if (b >= m.Skeleton.Bones.size() || m.Skeleton.Bones[b].StartVertex >= std::min<size_t>(m.Skeleton.SkelVertexCount, m.Skeleton.SkelVertices.size()))
      continue;
    extend(m.Skeleton.SkelVertices[m.Skeleton.Bones[b].StartVertex]);
    for (const uint16_t v : m.Skeleton.Bones[b].Links(m.Skeleton.LinkPool))
      if (v < turns.size()) ++turns[v];
  }
  for (const size_t n : turns) facts.LongestOfAll = std::max(facts.LongestOfAll, n);
  for (size_t f = 0; f < std::min<size_t>(m.Mesh.FaceCount, m.Mesh.Faces.size()); ++f)
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = m.Mesh.Faces[f][k];
      if (v >= m.Mesh.Vertices.size()) continue;
      facts.Longest = std::max(facts.Longest, turns[v]);
      extend(m.Mesh.Vertices[v]);
    }
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const auto& tag = anim.Tag(p, t);
      if (!tag) continue;
      for (int k = 0; k < UsedKeyFrames(*tag); ++k)
        for (size_t j = 0; j < tag->KeyFrames[k].RotationCount(); ++j)
          for (int axis = 0; axis < 3; ++axis) {
            const float a = AngleOf(tag->KeyFrames[k].RotationAngles()[j], axis);
            if (!std::isfinite(a)) facts.AnyAngleNotFinite = true;
            else facts.LargestAngle = std::max(facts.LargestAngle, double(std::fabs(a)));
          }
    }
  return facts;
}

// From the smallest to the largest of the tag's angles, 0 included, radians.
inline double AngleRange(const TTag& tag) {
  double lo = 0, hi = 0;
  for (int k = 0; k < UsedKeyFrames(tag); ++k)
    for (size_t j = 0; j < tag.KeyFrames[k].RotationCount(); ++j)
      for (int axis = 0; axis < 3; ++axis) {
        const double a = AngleOf(tag.KeyFrames[k].RotationAngles()[j], axis);
        lo = std::min(lo, a), hi = std::max(hi, a);
      }
  return hi - lo;
}

// The fastest any angle of the tag changes, radians a second: no more than the
// range of its angles over the shortest gap between two key frame times.
inline double FastestTurn(const TTag& tag) {
  std::vector<int32_t> times;
  for (int k = 0; k < UsedKeyFrames(tag); ++k) times.push_back(tag.KeyFrames[k].Time);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.size() < 2) return 0;
  int64_t gap = INT64_MAX;
  for (size_t i = 1; i < times.size(); ++i) gap = std::min<int64_t>(gap, int64_t(times[i]) - times[i - 1]);
  return AngleRange(tag) / (double(gap) / 1000);
}

// The whole milliseconds of a tag at which the player is compared, at most `most`
// of them (and at least 0 and the length).
inline std::vector<int32_t> CheckedTimes(const TTag& tag, size_t most) {
  const int32_t length = std::max<int32_t>(tag.Duration, 0);
  std::set<int32_t> times;
  if (length < int32_t(most)) {
    for (int32_t ms = 0; ms <= length; ++ms) times.insert(ms);
    return {times.begin(), times.end()};
  }
  std::vector<int32_t> keys{0, length};
  for (int k = 0; k < UsedKeyFrames(tag); ++k) keys.push_back(tag.KeyFrames[k].Time);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) {
    for (const int32_t d : {-1, 0, 1}) times.insert(keys[i] + d);
    if (i > 0) times.insert(keys[i - 1] + (keys[i] - keys[i - 1]) / 2);
  }
  for (int i = 1; i < 16; ++i) times.insert(int32_t(int64_t(length) * i / 16));
  std::vector<int32_t> out;
  for (const int32_t t : times)
    if (t >= 0 && t <= length) out.push_back(t);
  // every n-th, and the end
  if (out.size() > most) {
    std::vector<int32_t> fewer;
    const size_t step = (out.size() + most - 1) / most;
    for (size_t i = 0; i < out.size(); i += step) fewer.push_back(out[i]);
    fewer.push_back(length);
    out = fewer;
  }
  return out;
}

inline bool Finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Buffers, views and accessors in bounds, numbers finite, bounds equal to the data.
inline std::string StructureFault(const gltf_eval::TGlb& glb) {
  const auto& json = glb.Json;
  if (json.at("buffers").size() != 1) return "not one buffer";
  const size_t bufferLength = json["buffers"][0].at("byteLength").get<size_t>();
  if (bufferLength > glb.Bin.size() || glb.Bin.size() >= bufferLength + 4) return "the buffer and the BIN chunk differ";
  const auto& views = json.at("bufferViews");
  for (const auto& view : views)
    if (view.at("buffer").get<size_t>() != 0 ||
        view.value("byteOffset", size_t(0)) + view.at("byteLength").get<size_t>() > bufferLength)
      return "a buffer view beyond the buffer";
  const auto& accessors = json.at("accessors");
  for (size_t a = 0; a < accessors.size(); ++a) {
    const auto& accessor = accessors[a];
    const std::string at = "accessor " + std::to_string(a);
    const auto& view = views.at(accessor.at("bufferView").get<size_t>());
    const int type = accessor.at("componentType").get<int>();
    const size_t size = type == 5126 || type == 5125 ? 4 : type == 5123 ? 2 : type == 5121 ? 1 : 0;
    if (size == 0) return at + " has component type " + std::to_string(type);
    const size_t bytes = accessor.at("count").get<size_t>() * size * gltf_eval::Components(accessor.at("type"));
    if (accessor.value("byteOffset", size_t(0)) + bytes > view.at("byteLength").get<size_t>())
      return at + " reaches beyond its view";
    if (accessor.at("count").get<size_t>() == 0) return at + " is empty";
    const std::vector<double> data = gltf_eval::ReadAccessor(glb, a);
    if (!Finite(data)) return at + " holds a number that is not finite";
    if (accessor.contains("min") != accessor.contains("max")) return at + " has only one bound";
    if (accessor.contains("min")) {
      const size_t width = accessor["min"].size();
      if (width != size_t(gltf_eval::Components(accessor.at("type")))) return at + " has bounds of another width";
      for (size_t c = 0; c < width; ++c) {
        double lo = INFINITY, hi = -INFINITY;
        for (size_t i = c; i < data.size(); i += width) lo = std::min(lo, data[i]), hi = std::max(hi, data[i]);
        if (accessor["min"][c].get<double>() != lo || accessor["max"][c].get<double>() != hi)
          return at + " has bounds other than its data's";
      }
    }
  }
  // every accessor and view is used: by the mesh, the skin, a sampler or the image
  std::vector<int> usedAccessor(accessors.size(), 0), usedView(views.size(), 0);
  const auto use = [](std::vector<int>& used, const nlohmann::json& index) {
    if (index.get<size_t>() < used.size()) used[index.get<size_t>()] = 1;
  };
  for (const auto& mesh : json.at("meshes"))
    for (const auto& primitive : mesh.at("primitives")) {
      for (const auto& [name, index] : primitive.at("attributes").items()) use(usedAccessor, index);
      if (primitive.contains("indices")) use(usedAccessor, primitive["indices"]);
    }
  for (const auto& skin : json.at("skins")) use(usedAccessor, skin.at("inverseBindMatrices"));
  for (const auto& animation : json.value("animations", nlohmann::json::array()))
    for (const auto& sampler : animation.at("samplers")) use(usedAccessor, sampler.at("input")), use(usedAccessor, sampler.at("output"));
  for (const auto& accessor : accessors) use(usedView, accessor.at("bufferView"));
  for (const auto& image : json.value("images", nlohmann::json::array())) use(usedView, image.at("bufferView"));
  if (const auto it = std::find(usedAccessor.begin(), usedAccessor.end(), 0); it != usedAccessor.end())
    return "accessor " + std::to_string(it - usedAccessor.begin()) + " is not used";
  if (const auto it = std::find(usedView.begin(), usedView.end(), 0); it != usedView.end())
    return "buffer view " + std::to_string(it - usedView.begin()) + " is not used";
  // the node tree: the scene's two roots reach every node exactly once
  const auto& nodes = json.at("nodes");
  std::vector<int> reached(nodes.size(), 0);
  std::vector<size_t> stack;
  for (const auto& root : json.at("scenes").at(0).at("nodes")) stack.push_back(root.get<size_t>());
  while (!stack.empty()) {
    const size_t n = stack.back();
    stack.pop_back();
    if (n >= nodes.size() || reached[n]++) return "node " + std::to_string(n) + " is reached twice or is missing";
    for (const auto& child : nodes[n].value("children", nlohmann::json::array())) stack.push_back(child.get<size_t>());
  }
  if (std::count(reached.begin(), reached.end(), 0) != 0) return "a node outside the scene";
  for (const auto& node : nodes)
    for (const char* key : {"translation", "rotation", "scale"})
      if (node.contains(key) && !Finite(node[key].get<std::vector<double>>())) return "a node with a number that is not finite";
  return "";
}

// The mesh, skin and animations as the model has them.
inline std::string ContentFault(const gltf_eval::TPlayer& player, const TAnimData& anim, const TVariant& variant,
                                std::vector<int>& meshVertex) {
  const auto& json = player.Glb().Json;
  const TRig& m = *anim.SkinnedModel;
  // glTF vertex -> mesh vertex, from the index list beside the triangles
  if (player.Indices.size() != size_t(m.Mesh.FaceCount) * 3) return "not three indices a triangle";
  meshVertex.assign(player.VertexCount(), -1);
  std::vector<int> texVertex(player.VertexCount(), -1);
  std::set<uint32_t> pairs;
  for (size_t i = 0; i < player.Indices.size(); ++i) {
    const size_t g = size_t(player.Indices[i]);
    if (g >= meshVertex.size()) return "an index beyond the vertices";
    const int want = m.Mesh.Faces[i / 3][int(i % 3)], wantTex = m.Mesh.TexFaces[i / 3][int(i % 3)];
    if ((meshVertex[g] != -1 && meshVertex[g] != want) || (texVertex[g] != -1 && texVertex[g] != wantTex))
      return "a glTF vertex stands for two corners";
    meshVertex[g] = want, texVertex[g] = wantTex;
    pairs.insert(uint32_t(want) << 16 | uint32_t(wantTex));
  }
  if (pairs.size() != player.VertexCount()) return "not one glTF vertex per distinct corner pair";
  const auto& primitive = json["meshes"][0]["primitives"][0];
  const std::vector<double> positions = gltf_eval::ReadAccessor(player.Glb(), primitive["attributes"]["POSITION"]);
  for (size_t g = 0; g < meshVertex.size(); ++g) {
    // glTF (x, y, z) = editor (x, z, -y), the floats as they are
    const TVec3& p = m.Mesh.Vertices[size_t(meshVertex[g])];
    if (positions.at(3 * g) != p.x || positions.at(3 * g + 1) != p.z || positions.at(3 * g + 2) != -p.y)
      return "a position other than the mesh vertex's";
    const TVec3& uv = m.Mesh.TexVertices[size_t(texVertex[g])];
    if (player.TexCoords.at(2 * g) != uv.x || player.TexCoords.at(2 * g + 1) != 1.0f - uv.y)
      return "texture coordinates other than (u, 1 - v)";
  }
  const std::vector<double> joints = gltf_eval::ReadAccessor(player.Glb(), primitive["attributes"]["JOINTS_0"]);
  const std::vector<double> weights = gltf_eval::ReadAccessor(player.Glb(), primitive["attributes"]["WEIGHTS_0"]);
  const size_t jointCount = json["skins"][0]["joints"].size();
  if (joints.size() != 4 * player.VertexCount() || weights.size() != 4 * player.VertexCount())
    return "joints or weights of another count";
  for (size_t i = 0; i < joints.size(); ++i)
    if (joints[i] >= double(jointCount) || weights[i] != (i % 4 == 0 ? 1 : 0)) return "a joint or weight out of place";
  if (gltf_eval::ReadAccessor(player.Glb(), json["skins"][0]["inverseBindMatrices"]).size() != 16 * jointCount)
    return "not an inverse bind matrix a joint";
  const bool narrow = player.VertexCount() <= 65535;
  if (json["accessors"][primitive["indices"].get<size_t>()]["componentType"] != (narrow ? 5123 : 5125))
    return "indices of the wrong width";
  if (!variant.Png.empty()) {
    const auto& view = json["bufferViews"][json.at("images").at(0).at("bufferView").get<size_t>()];
    const size_t from = view["byteOffset"];
    if (view["byteLength"].get<size_t>() != variant.Png.size() ||
        !std::equal(variant.Png.begin(), variant.Png.end(), player.Glb().Bin.begin() + long(from)))
      return "the texture's bytes changed";
  } else if (json.contains("images")) {
    return "an image without a texture";
  }

  // an animation per stored tag, unless no node turns at all; each with the same channels
  std::vector<std::string> names;
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t)
      if (anim.Tag(p, t)) names.push_back(Latin1ToUtf8(anim.SkinnedModel->Skeleton.BodyPartNames[p + 1]) + "/Tag " + std::to_string(t));
  if (player.AnimationCount() != 0 && player.AnimationCount() != names.size()) return "not an animation per stored tag";
  std::vector<int32_t> lengths;
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t)
      if (anim.Tag(p, t)) lengths.push_back(std::max<int32_t>(anim.Tag(p, t)->Duration, 0));
  std::vector<std::pair<size_t, std::string>> targets;
  for (size_t a = 0; a < player.AnimationCount(); ++a) {
    const auto& animation = json["animations"][a];
    if (animation.value("name", "") != names[a]) return "animation " + std::to_string(a) + " is misnamed";
    // as long as its tag: its last sample at the float at or below the length
    double last = 0;
    for (const auto& sampler : animation.at("samplers"))
      last = std::max(last, gltf_eval::ReadAccessor(player.Glb(), sampler.at("input")).back());
    const double length = lengths[a] / 1000.0;
    float want = float(length);
    if (double(want) > length) want = std::nextafter(want, -1.0f);
    if (last != want) return "animation " + std::to_string(a) + " lasts " + std::to_string(last) + " s, its tag " + std::to_string(length) + " s";
    std::vector<std::pair<size_t, std::string>> these;
    for (const auto& channel : animation.at("channels")) {
      const auto& sampler = animation.at("samplers").at(channel.at("sampler").get<size_t>());
      const std::vector<double> input = gltf_eval::ReadAccessor(player.Glb(), sampler.at("input"));
      const std::vector<double> output = gltf_eval::ReadAccessor(player.Glb(), sampler.at("output"));
      for (size_t i = 1; i < input.size(); ++i)
        if (!(input[i] > input[i - 1])) return "sample times not ascending";
      const std::string path = channel.at("target").at("path");
      const size_t width = path == "rotation" ? 4 : 3;
      if (output.size() != input.size() * width) return "not a value a sample";
      if (path == "rotation")
        for (size_t i = 0; i < output.size(); i += 4) {
          const double n = std::sqrt(output[i] * output[i] + output[i + 1] * output[i + 1] + output[i + 2] * output[i + 2] + output[i + 3] * output[i + 3]);
          if (std::fabs(n - 1) > 1e-6) return "a rotation that is not a unit quaternion";
        }
      if (channel["target"].at("node").get<size_t>() >= json["nodes"].size()) return "a channel of no node";
      these.emplace_back(channel["target"]["node"].get<size_t>(), path);
    }
    if (these.empty()) return "an animation without channels";
    if (a > 0 && these != targets) return "animations with other channels";
    targets = these;
  }
  return "";
}

// The times (seconds) of every sample of animation a.
inline std::set<double> SampleTimes(const gltf_eval::TPlayer& player, size_t a) {
  std::set<double> times;
  for (const auto& sampler : player.Glb().Json["animations"][a]["samplers"])
    for (const double t : gltf_eval::ReadAccessor(player.Glb(), sampler["input"])) times.insert(t);
  return times;
}

inline std::string PoseFault(const gltf_eval::TPlayer& player, const TAnimData& anim, const TVariant& variant,
                             const TModelFacts& facts, const std::vector<int>& meshVertex) {
  const TRig& model = *anim.SkinnedModel;
  const double turns = double(facts.Longest) * 3 + 3;  // plane turns, and the rest position
  // how far a posed vertex can be from a pivot: each turn moves it at most twice the pivot's distance
  const double reach = 3.5 * (double(facts.Longest) + 1) * facts.Extent;
  const double flatStep = 0.5 * std::numbers::pi / 180;
  TRigPose posed = anim.Pose;
  // the window's own pose, ComputePose's within the pose tolerance, for less where the order is long
  TPoseCache cache;
  const auto compare = [&](int animation, int32_t ms, double speed, bool sample) -> std::string {
    std::fill(posed.BoneAngles.begin(), posed.BoneAngles.end(), TBoneAngles{});
    if (animation >= 0) {
      int index = 0;
      for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
        for (int t = 0; t < anim.TagCounts[p]; ++t)
          if (const auto& tag = anim.Tag(p, t); tag && index++ == animation) SetFramePose(model, posed, *tag, ms, tag->Duration);
    }
    cache.Pose(model, posed);
    const double seconds = ms / 1000.0;
    const double timeStep = double(std::nextafter(float(seconds), INFINITY)) - float(seconds);
    double tolerance = reach * turns * (2e-6 + 4 * timeStep * speed);
    if (variant.Flat && !sample) tolerance += 2 * reach * (double(facts.Longest) + 1) * flatStep * flatStep;
    const auto shown = player.Pose(player.AnimationCount() ? animation : -1, seconds);
    for (size_t g = 0; g < shown.size(); ++g) {
      const TVec3& want = posed.PosedVertices[size_t(meshVertex[g])];
      if (!std::isfinite(want.x) || !std::isfinite(want.y) || !std::isfinite(want.z)) continue;
      // editor (x, y, z) = glTF (x, -z, y)
      const double error = std::max({std::fabs(shown[g][0] - want.x), std::fabs(-shown[g][2] - want.y),
                                     std::fabs(shown[g][1] - want.z)});
      if (error <= tolerance) continue;
      const std::string where = animation < 0             ? "the rest pose"
                                : player.AnimationCount() ? player.AnimationName(size_t(animation))
                                                          : "tag " + std::to_string(animation);
      return "vertex " + std::to_string(meshVertex[g]) + " is off by " + std::to_string(error) + " (tolerance " +
             std::to_string(tolerance) + ") in " + where + " at " + std::to_string(ms) + " ms";
    }
    return "";
  };
  if (std::string fault = compare(-1, 0, 0, true); !fault.empty()) return fault;
  // a budget of poses for the whole model, shared by its tags: the player reads
  // every channel of an animation for each pose
  size_t tags = 0;
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) tags += anim.Tag(p, t) ? 1 : 0;
  const size_t channels = player.AnimationCount() ? player.Glb().Json["animations"][0]["channels"].size() : 0;
  const size_t budget = std::clamp<size_t>(8192 / (channels + 1), 8, 64);
  const size_t most = std::max<size_t>(4, budget / std::max<size_t>(tags, 1));
  int animation = 0;
  for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < anim.TagCounts[p]; ++t) {
      const auto& tag = anim.Tag(p, t);
      if (!tag) continue;
      const double speed = FastestTurn(*tag);
      const std::set<double> samples =
          player.AnimationCount() ? SampleTimes(player, size_t(animation)) : std::set<double>{};
      for (const int32_t ms : CheckedTimes(*tag, most)) {
        // a flat sample stands at the float at or below the moment
        const double exact = ms / 1000.0;
        float below = float(exact);
        if (double(below) > exact) below = std::nextafter(below, -1.0f);
        if (std::string fault = compare(animation, ms, speed, samples.count(below) != 0); !fault.empty()) return fault;
      }
      ++animation;
    }
  return "";
}

inline constexpr uint64_t kLargestRoundTrip = uint64_t(8) << 20;

// Exports the model in one form and checks what comes back; "" when it behaved.
// `exported` tells whether a file was written.
inline std::string CheckForm(const TAnimData& anim, const TVariant& variant, bool& exported) {
  exported = false;
  const TRig& model = *anim.SkinnedModel;
  const std::vector<uint16_t> order = PoseOrder(model);
  const TModelFacts facts = FactsOf(anim, order);
  TGltfExportInput input;
  input.Anim = &anim;
  input.Order = order;
  input.Png = variant.Png;
  input.Flat = variant.Flat;
  input.PieceDegrees = variant.PieceDegrees;
  // A few hundred bytes of model can turn far enough to make a file of many
  // megabytes at small pieces; it is written right, but reading it back at every
  // checked millisecond takes minutes. The round trip checks the smaller files (a
  // refusal of the estimate is the export's own, checked below).
  try {
    if (EstimateGltfSize(input) > kLargestRoundTrip) return "";
  } catch (const TFormatError&) {
  }
  std::vector<uint8_t> glb;
  try {
    glb = ExportGltf(input);
  } catch (const TFormatError& error) {
    // a refusal must have its reason in the model
    const std::string why = error.what();
    const auto starts = [&](const char* text) { return why.rfind(text, 0) == 0; };
    // the message about one of the tags; what() ends at a NUL of a body part's name
    const auto aboutATag = [&](const char* end) {
      for (int p = 0; p < anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
        for (int t = 0; t < anim.TagCounts[p]; ++t) {
          const std::string text =
              "The tag \"" + Latin1ToUtf8(anim.SkinnedModel->Skeleton.BodyPartNames[p + 1]) + "/Tag " + std::to_string(t) + "\"" + end;
          if (anim.Tag(p, t) && why == text.substr(0, text.find('\0'))) return true;
        }
      return false;
    };
    bool meshNotFinite = false, skelNotFinite = false;
    for (const TVec3& p : model.Mesh.Vertices) meshNotFinite |= !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
    for (const TVec3& p : model.Mesh.TexVertices) meshNotFinite |= !std::isfinite(p.x) || !std::isfinite(p.y);
    for (const TVec3& p : model.Skeleton.SkelVertices) skelNotFinite |= !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
    if (why == "The model has no triangles to export." && model.Mesh.FaceCount == 0) return "";
    if (why == "The mesh has a coordinate that is not a number." && meshNotFinite) return "";
    if (why == "The skeleton has a coordinate that is not a number." && skelNotFinite) return "";
    if (aboutATag(" has an angle that is not a number.") && facts.AnyAngleNotFinite) return "";
    // a turn longer than a piece, cut into more samples than the file's float times hold
    const double piece = variant.Flat ? std::min(variant.PieceDegrees, input.FlatStepDegrees) : variant.PieceDegrees;
    if (aboutATag(" turns too far to be sampled.") &&
        facts.LargestAngle * 2 > piece * std::numbers::pi / 180)
      return "";
    if (starts("The skeleton's joints are ") && !variant.Flat &&
        std::stol(why.substr(std::string("The skeleton's joints are ").size())) > kMaxGltfNodeDepth)
      return "";
    if (why == "The skeleton needs more than 65536 glTF joints.") return "";
    return std::string(variant.Flat ? "flat" : "exact") + " form refused: " + why;
  }
  exported = true;
  try {
    const gltf_eval::TPlayer player(glb);
    std::string fault = StructureFault(player.Glb());
    std::vector<int> meshVertex;
    if (fault.empty()) fault = ContentFault(player, anim, variant, meshVertex);
    if (fault.empty()) fault = PoseFault(player, anim, variant, facts, meshVertex);
    return fault.empty() ? "" : std::string(variant.Flat ? "flat" : "exact") + " form: " + fault;
  } catch (const std::exception& error) {
    return std::string(variant.Flat ? "flat" : "exact") + " form does not read back: " + error.what();
  }
}

inline constexpr double kFlatSamples = 50000;

// A texture's bytes as the exporter embeds them; it does not look inside.
inline constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0};

// The model the bytes make (fuzzmodel::ModelFromBytes), exported in the exact form
// at its piece and in the flat form.
inline TCheckResult CheckExportBytes(std::span<const uint8_t> bytes) {
  TCheckResult result;
  const std::optional<fuzzmodel::TFuzzModel> model = fuzzmodel::ModelFromBytes(bytes);
  if (!model) return result;
  // the flat form takes a sample every half degree any sequence turns: left out
  // where that would be more than kFlatSamples
  double flatSamples = 0;
  const std::vector<uint16_t> order = PoseOrder(*model->Anim.SkinnedModel);
  const TModelFacts facts = FactsOf(model->Anim, order);
  for (int p = 0; p < model->Anim.SkinnedModel->Skeleton.BodyPartCount; ++p)
    for (int t = 0; t < model->Anim.TagCounts[p]; ++t)
      if (const auto& tag = model->Anim.Tag(p, t))
        flatSamples += double(UsedKeyFrames(*tag) + 2) * 3 * double(facts.LongestOfAll) * AngleRange(*tag) /
                       (0.5 * std::numbers::pi / 180);
  for (const bool flat : {false, true}) {
    if (flat && flatSamples > kFlatSamples) break;
    TVariant variant;
    variant.Flat = flat;
    variant.PieceDegrees = model->PieceDegrees;
    if (model->Png) variant.Png = kPng;
    bool exported = false;
    result.Fault = CheckForm(model->Anim, variant, exported);
    result.Exported = result.Exported || exported;
    if (!result.Fault.empty()) return result;
  }
  return result;
}

}  // namespace exportchecks
