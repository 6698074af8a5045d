#include "files/GltfAnimations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// ---- quaternions (x, y, z, w), double until written

struct TQuat {
  double x = 0, y = 0, z = 0, w = 1;
};

TQuat operator*(const TQuat& a, const TQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// a turn by `angle` about glTF axis X (0), Y (1) or Z (2)
TQuat AxisTurn(int axis, double angle) {
  TQuat q;
  const double s = std::sin(angle / 2);
  q.w = std::cos(angle / 2);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

// the glTF axis of the node for angle k (0: A1, 1: A2, 2: A3)
constexpr int kAxisOfAngle[3] = {0, 2, 1};

TVec3d Rotate(const TQuat& q, const TVec3d& v) {
  const TQuat p{v.x, v.y, v.z, 0};
  const TQuat c{-q.x, -q.y, -q.z, q.w};
  const TQuat r = q * p * c;
  return {r.x, r.y, r.z};
}

const std::vector<float> kZero{0}, kIdentity{0, 0, 0, 1}, kIdentityTwice{0, 0, 0, 1, 0, 0, 0, 1};

void WriteChannel(TJsonWriter& json, size_t sampler, uint32_t node, const char* path) {
  json.BeginObject();
  json.Key("sampler");
  json.Integer(int64_t(sampler));
  json.Key("target");
  json.BeginObject();
  json.Key("node");
  json.Integer(node);
  json.Key("path");
  json.String(path);
  json.EndObject();
  json.EndObject();
}

// the angle of column c about `angle` at a sample
double AngleAt(const TTagSamples& sampled, size_t point, double fraction, size_t c, int angle) {
  const float to = AngleOf(sampled.At(point)[c], angle);
  return point == 0 ? to : Mix(AngleOf(sampled.At(point - 1)[c], angle), to, fraction);
}

// exact: one rotation about its axis per moving key
void FillExact(std::span<uint8_t> chunk, const TGltfScene& scene, const TBinLayout& bin, const TGltfAnimationPlan& plan,
               const TGltfAnimationOut& out, const TTagSamples& sampled) {
  for (size_t m = 0; m < plan.Moving.size(); ++m) {
    const uint32_t key = scene.Keys[plan.Moving[m]];
    const size_t c = sampled.Bones.Column.at(uint16_t(key / 3));
    const int angle = int(key % 3);
    size_t at = bin.Views()[out.OutputViews[m]].Offset;
    sampled.ForEach([&](float, size_t point, double fraction) {
      const TQuat q = AxisTurn(kAxisOfAngle[angle], AngleAt(sampled, point, fraction, c, angle));
      PutFloats(chunk, at, {float(q.x), float(q.y), float(q.z), float(q.w)});
      at += 16;
    });
  }
}

// flat: the sequence's bones composed, first applied innermost
void FillFlat(std::span<uint8_t> chunk, const TGltfScene& scene, const TBinLayout& bin, const TGltfAnimationOut& out,
              const TTagSamples& sampled) {
  for (size_t ch = 0; ch < scene.Channels.size(); ++ch) {
    const std::vector<uint16_t>& sequence = scene.FlatSequences[scene.Channels[ch].Sequence];
    std::vector<size_t> columns;  // per bone of the sequence, SIZE_MAX where the tag leaves it
    std::vector<TVec3d> pivots;
    for (const uint16_t bone : sequence) {
      const auto it = sampled.Bones.Column.find(bone);
      columns.push_back(it == sampled.Bones.Column.end() ? SIZE_MAX : it->second);
      pivots.push_back(scene.Pivot(bone));
    }
    size_t rotationAt = bin.Views()[out.OutputViews[2 * ch]].Offset;
    size_t translationAt = bin.Views()[out.OutputViews[2 * ch + 1]].Offset;
    TQuat previous;
    bool first = true;
    sampled.ForEach([&](float, size_t point, double fraction) {
      TQuat q;
      TVec3d t;
      for (size_t i = 0; i < sequence.size(); ++i) {
        const size_t c = columns[i];
        const auto angle = [&](int k) { return c == SIZE_MAX ? 0.0 : AngleAt(sampled, point, fraction, c, k); };
        const TQuat r = AxisTurn(1, angle(2)) * AxisTurn(2, angle(1)) * AxisTurn(0, angle(0));
        const TVec3d& pc = pivots[i];
        const TVec3d d = Rotate(r, {t.x - pc.x, t.y - pc.y, t.z - pc.z});
        q = r * q;
        t = {d.x + pc.x, d.y + pc.y, d.z + pc.z};
      }
      // the same turn, on the side of the sample before, so slerp goes the short way
      if (!first && q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0)
        q = {-q.x, -q.y, -q.z, -q.w};
      const double norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      q = {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
      previous = q;
      first = false;
      PutFloats(chunk, rotationAt, {float(q.x), float(q.y), float(q.z), float(q.w)});
      PutFloats(chunk, translationAt, {float(t.x), float(t.y), float(t.z)});
      rotationAt += 16;
      translationAt += 12;
    });
  }
}

}  // namespace

std::vector<TGltfAnimationOut> LayAnimations(const TGltfScene& scene, TBinLayout& bin) {
  const bool flat = scene.Input->Flat;
  size_t restInput = SIZE_MAX, restOutput = SIZE_MAX, identityTwice = SIZE_MAX;
  std::vector<TGltfAnimationOut> outs(scene.Plans.size());
  for (size_t a = 0; a < scene.Plans.size(); ++a) {
    const TGltfAnimationPlan& plan = scene.Plans[a];
    TGltfAnimationOut& out = outs[a];
    const auto rest = [&] {
      if (restInput == SIZE_MAX) {
        restInput = bin.Accessor(kZero, kGlFloat, 1, "SCALAR", kGlNoTarget, true);
        restOutput = bin.Accessor(kIdentity, kGlFloat, 4, "VEC4", kGlNoTarget, false);
      }
      out.RestSampler = out.Samplers.size();
      out.Samplers.emplace_back(restInput, restOutput);
    };
    if (!flat && plan.Moving.empty() && plan.Count == 1) {
      rest();
      continue;
    }
    out.InputView = bin.View(4 * plan.Count, kGlNoTarget);
    const size_t times = bin.Add({out.InputView, kGlFloat, plan.Count, "SCALAR", {0}, {plan.LastSeconds}});
    const auto output = [&](int width) {
      out.OutputViews.push_back(bin.View(size_t(width) * 4 * plan.Count, kGlNoTarget));
      out.Samplers.emplace_back(
          times, bin.Add({out.OutputViews.back(), kGlFloat, plan.Count, width == 4 ? "VEC4" : "VEC3", {}, {}}));
    };
    if (flat) {
      for (size_t c = 0; c < scene.Channels.size(); ++c) {
        output(4);  // rotation
        output(3);  // translation
      }
    } else if (plan.Moving.empty()) {
      if (identityTwice == SIZE_MAX)
        identityTwice = bin.Accessor(kIdentityTwice, kGlFloat, 4, "VEC4", kGlNoTarget, false);
      out.RestSampler = 0;
      out.Samplers.emplace_back(times, identityTwice);
    } else {
      for (size_t m = 0; m < plan.Moving.size(); ++m) output(4);
      if (plan.Moving.size() < scene.Keys.size()) rest();
    }
  }
  return outs;
}

void WriteAnimations(TJsonWriter& json, const TGltfScene& scene, const std::vector<TGltfAnimationOut>& outs) {
  if (outs.empty()) return;
  json.Key("animations");
  json.BeginArray();
  std::vector<size_t> samplerOfKey(scene.Keys.size());
  for (size_t a = 0; a < outs.size(); ++a) {
    const TGltfAnimationOut& out = outs[a];
    json.BeginObject();
    json.Key("name");
    json.String(scene.Tags[a].Name);
    json.Key("samplers");
    json.BeginArray();
    for (const auto& [from, to] : out.Samplers) {
      json.BeginObject();
      json.Key("input");
      json.Integer(int64_t(from));
      json.Key("output");
      json.Integer(int64_t(to));
      json.EndObject();
    }
    json.EndArray();
    json.Key("channels");
    json.BeginArray();
    if (scene.Input->Flat) {
      for (size_t c = 0; c < scene.Channels.size(); ++c) {
        WriteChannel(json, 2 * c, scene.Channels[c].Node, "rotation");
        WriteChannel(json, 2 * c + 1, scene.Channels[c].Node, "translation");
      }
    } else {
      std::fill(samplerOfKey.begin(), samplerOfKey.end(), out.RestSampler);
      if (out.InputView != SIZE_MAX)
        for (size_t m = 0; m < scene.Plans[a].Moving.size(); ++m) samplerOfKey[scene.Plans[a].Moving[m]] = m;
      for (const TGltfChannelNode& c : scene.Channels)
        WriteChannel(json, samplerOfKey[size_t(scene.KeyIndex[size_t(c.Bone) * 3 + size_t(c.AngleIndex)])], c.Node,
                     "rotation");
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
}

void FillAnimations(std::span<uint8_t> chunk, TGltfScene& scene, const TBinLayout& bin,
                    const std::vector<TGltfAnimationOut>& outs) {
  for (size_t a = 0; a < outs.size(); ++a) {
    const TGltfAnimationOut& out = outs[a];
    const TGltfAnimationPlan& plan = scene.Plans[a];
    if (out.InputView == SIZE_MAX) continue;
    const size_t timesAt = bin.Views()[out.InputView].Offset;
    if (!scene.Input->Flat && plan.Moving.empty()) {
      PutFloats(chunk, timesAt, {0.0f, plan.LastSeconds});
      continue;
    }
    const TTagSamples sampled = scene.Sample(a);
    if (sampled.Count != plan.Count) throw std::logic_error("a tag sampled twice gave other counts");
    size_t at = timesAt;
    sampled.ForEach([&](float seconds, size_t, double) {
      PutFloats(chunk, at, {seconds});
      at += 4;
    });
    if (!scene.Input->Flat)
      FillExact(chunk, scene, bin, plan, out, sampled);
    else
      FillFlat(chunk, scene, bin, out, sampled);
  }
}
