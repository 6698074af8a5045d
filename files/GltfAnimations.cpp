/*
 * Turns each tag of the scene into a glTF animation, in three steps that must agree with one
 * another. LayAnimations fixes accessors, views and the order of samplers from the plans;
 * WriteAnimations writes the JSON that refers to them by number; StreamAnimation samples a tag and
 * puts its bytes where its view was laid. The exact form has one rotation track per moving key,
 * the flat form a rotation and a translation track per channel. A change of track order in one
 * step needs the same change in the others.
 */
#include "files/GltfAnimations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// ---- quaternions (x, y, z, w), double until written

struct TQuat {
  double x = 0, y = 0, z = 0, w = 1;
};

// The Hamilton product: a * b turns by b first, then by a.
TQuat operator*(const TQuat& a, const TQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// a turn by `angle` about glTF axis X (0), Y (1) or Z (2)
TQuat AxisTurn(int axis, double angle) {
  TQuat q;
  // Quaternions take half the angle: a quarter turn gives s and w of about 0.7071. The other two
  // parts stay 0.
  const double s = std::sin(angle / 2);
  q.w = std::cos(angle / 2);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

// the glTF axis of the node for angle k (0: A1, 1: A2, 2: A3)
constexpr int kAxisOfAngle[3] = {0, 2, 1};

TVec3d Rotate(const TQuat& q, const TVec3d& v) {
  const TQuat p{v.x, v.y, v.z, 0};
  // The conjugate is the inverse only for a quaternion of length 1, so q must be one.
  const TQuat c{-q.x, -q.y, -q.z, q.w};
  const TQuat r = q * p * c;
  return {r.x, r.y, r.z};
}

const std::vector<float> kIdentity{0, 0, 0, 1}, kIdentityTwice{0, 0, 0, 1, 0, 0, 0, 1};

// the names of the entries written once per channel and sampler
struct TAnimationNames {
  TJsonName Sampler{"sampler"}, Target{"target"}, Node{"node"}, Path{"path"}, Rotation{"rotation"},
      Translation{"translation"}, Input{"input"}, Output{"output"};
};
const TAnimationNames& Names() {
  static const TAnimationNames names;
  return names;
}

void WriteChannel(TJsonWriter& json, size_t sampler, uint32_t node, const TJsonName& path) {
  const TAnimationNames& n = Names();
  json.BeginObject();
  json.Key(n.Sampler);
  json.Integer(int64_t(sampler));
  json.Key(n.Target);
  json.BeginObject();
  json.Key(n.Node);
  json.Integer(node);
  json.Key(n.Path);
  json.String(path);
  json.EndObject();
  json.EndObject();
}

// the angle of column c about `angle` at a sample
double AngleAt(const TTagSamples& sampled, size_t point, double fraction, size_t c, int angle) {
  const float to = AngleOf(sampled.At(point)[c], angle);
  // Point 0 has no point before it, so its fraction is ignored; a later sample is mixed from point
  // - 1 towards point.
  return point == 0 ? to : Mix(AngleOf(sampled.At(point - 1)[c], angle), to, fraction);
}

// floats into `buffer`, little-endian as the machine
struct TFloats {
  std::vector<uint8_t> Bytes;
  size_t At = 0;
  // Sets the size for one track. Put does not check it, so the count must cover all the floats
  // that follow.
  void Start(size_t count) {
    Bytes.resize(4 * count);
    At = 0;
  }
  void Put(std::initializer_list<float> values) {
    for (const float v : values) {
      std::memcpy(Bytes.data() + At, &v, 4);
      At += 4;
    }
  }
};

// exact: one rotation about its axis per moving key
void StreamExact(TGlbStream& out, const TGltfScene& scene, const TGltfAnimationPlan& plan, const TTagSamples& sampled) {
  TFloats floats;
  for (size_t m = 0; m < plan.Moving.size(); ++m) {
    // A key is 3 * bone + angle: 7 is bone 2, angle 1, which turns about Z.
    const uint32_t key = scene.Keys[plan.Moving[m]];
    const size_t c = sampled.Bones.Column.at(uint16_t(key / 3));
    const int angle = int(key % 3);
    floats.Start(4 * plan.Count);
    sampled.ForEach([&](float, size_t point, double fraction) {
      const TQuat q = AxisTurn(kAxisOfAngle[angle], AngleAt(sampled, point, fraction, c, angle));
      floats.Put({float(q.x), float(q.y), float(q.z), float(q.w)});
    });
    out.Put(floats.Bytes);
  }
}

// flat: the sequence's bones composed, first applied innermost
void StreamFlat(TGlbStream& out, const TGltfScene& scene, const TGltfAnimationPlan& plan, const TTagSamples& sampled) {
  TFloats rotations, translations;
  for (size_t ch = 0; ch < scene.Channels.size(); ++ch) {
    const std::vector<uint16_t>& sequence = scene.FlatSequences[scene.Channels[ch].Sequence];
    std::vector<size_t> columns;  // per bone of the sequence, SIZE_MAX where the tag leaves it
    std::vector<TVec3d> pivots;
    for (const uint16_t bone : sequence) {
      const auto it = sampled.Bones.Column.find(bone);
      columns.push_back(it == sampled.Bones.Column.end() ? SIZE_MAX : it->second);
      pivots.push_back(scene.Pivot(bone));
    }
    rotations.Start(4 * plan.Count);
    translations.Start(3 * plan.Count);
    TQuat previous;
    bool first = true;
    sampled.ForEach([&](float, size_t point, double fraction) {
      TQuat q;
      TVec3d t;
      for (size_t i = 0; i < sequence.size(); ++i) {
        const size_t c = columns[i];
        // A bone the tag leaves has three zero angles, so r is the identity and q and t pass
        // through unchanged.
        const auto angle = [&](int k) { return c == SIZE_MAX ? 0.0 : AngleAt(sampled, point, fraction, c, k); };
        const TQuat r = AxisTurn(1, angle(2)) * AxisTurn(2, angle(1)) * AxisTurn(0, angle(0));
        const TVec3d& pc = pivots[i];
        // The pose so far maps v to q*v + t; turning that by r about pc gives r*q for the turn and
        // r*(t - pc) + pc for the shift. A half turn about Y with the pivot at x = 2 takes t.x
        // from 0 to 4: -2 turns into 2, and 2 is added back.
        const TVec3d d = Rotate(r, {t.x - pc.x, t.y - pc.y, t.z - pc.z});
        q = r * q;
        t = {d.x + pc.x, d.y + pc.y, d.z + pc.z};
      }
      // the same turn, on the side of the sample before, so slerp goes the short way
      if (!first && q.x * previous.x + q.y * previous.y + q.z * previous.z + q.w * previous.w < 0)
        q = {-q.x, -q.y, -q.z, -q.w};
      // The products gather rounding errors, so the length is brought back to 1 before the values
      // are narrowed to float.
      const double norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      q = {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
      previous = q;
      first = false;
      rotations.Put({float(q.x), float(q.y), float(q.z), float(q.w)});
      translations.Put({float(t.x), float(t.y), float(t.z)});
    });
    // Rotation before translation, the order in which LayAnimations gave them their offsets.
    out.Put(rotations.Bytes);
    out.Put(translations.Bytes);
  }
}

}  // namespace

TGltfAnimationsLayout LayAnimations(const TGltfScene& scene, TBinLayout& bin) {
  const bool flat = scene.Input->Flat;
  TGltfAnimationsLayout layout;
  std::vector<size_t> times;  // per time list: its accessor
  for (const std::vector<float>& list : scene.TimeLists)
    times.push_back(bin.Accessor(list, kGlFloat, 1, "SCALAR", kGlNoTarget, true));
  size_t identity = SIZE_MAX, identityTwice = SIZE_MAX;
  if (scene.RestTimes != SIZE_MAX) identity = bin.Accessor(kIdentity, kGlFloat, 4, "VEC4", kGlNoTarget, false);
  for (const TGltfAnimationPlan& plan : scene.Plans)
    if (!flat && plan.Moving.empty() && plan.Count == 2 && identityTwice == SIZE_MAX)
      identityTwice = bin.Accessor(kIdentityTwice, kGlFloat, 4, "VEC4", kGlNoTarget, false);

  size_t allOutputs = 0;
  for (const TGltfAnimationPlan& plan : scene.Plans) allOutputs += flat ? 2 * scene.Channels.size() : plan.Moving.size();
  bin.ReserveAccessors(allOutputs);
  layout.Outs.resize(scene.Plans.size());
  for (size_t a = 0; a < scene.Plans.size(); ++a) {
    const TGltfAnimationPlan& plan = scene.Plans[a];
    TGltfAnimationOut& out = layout.Outs[a];
    const size_t input = times[plan.Times];
    if (!flat && plan.Moving.empty()) {
      out.HasRest = true;
      // No key moves, so one identity sampler serves all channels and no view is laid. Its output
      // needs as many values as the plan has samples, one or two.
      out.Samplers.emplace_back(input, plan.Count == 1 ? identity : identityTwice);
      continue;
    }
    const size_t outputs = flat ? 2 * scene.Channels.size() : plan.Moving.size();
    // 14 is the mean of 16 and 12, as half the outputs are rotations: 2 channels of 10 samples are
    // 4 outputs of 140 bytes, 560 in all, or 2 * (160 + 120).
    const size_t bytesEach = flat ? 14 * plan.Count : 16 * plan.Count;  // flat: 16 and 12 a sample
    out.View = bin.View(outputs * bytesEach, kGlNoTarget);
    // Views added since the last marked one get -1, no owner, before this one is given its
    // animation.
    layout.ViewOwner.resize(bin.Views().size(), -1);
    layout.ViewOwner[out.View] = int(a);
    size_t at = 0;
    const auto output = [&](int width) {
      out.Samplers.emplace_back(
          input, bin.Add({uint32_t(out.View), uint32_t(at), kGlFloat, uint32_t(plan.Count), width == 4 ? "VEC4" : "VEC3"}));
      at += size_t(width) * 4 * plan.Count;
    };
    if (flat) {
      for (size_t c = 0; c < scene.Channels.size(); ++c) {
        output(4);  // rotation
        output(3);  // translation
      }
    } else {
      // The rest sampler has to come first, since WriteAnimations takes 0 for keys at rest and
      // then counts the moving ones from 1.
      if (plan.Moving.size() < scene.Keys.size()) {
        out.HasRest = true;
        out.Samplers.emplace_back(times[scene.RestTimes], identity);
      }
      for (size_t m = 0; m < plan.Moving.size(); ++m) output(4);
    }
  }
  layout.ViewOwner.resize(bin.Views().size(), -1);
  return layout;
}

void WriteAnimations(TJsonWriter& json, const TGltfScene& scene, const TGltfAnimationsLayout& layout) {
  // glTF allows no empty animations array, so the member is left out.
  if (layout.Outs.empty()) return;
  const TAnimationNames& n = Names();
  json.Key("animations");
  json.BeginArray();
  std::vector<size_t> samplerOfKey(scene.Keys.size());
  for (size_t a = 0; a < layout.Outs.size(); ++a) {
    const TGltfAnimationOut& out = layout.Outs[a];
    json.BeginObject();
    json.Key("name");
    json.String(scene.Tags[a].Name);
    json.Key("samplers");
    json.BeginArray();
    for (const auto& [from, to] : out.Samplers) {
      json.BeginObject();
      json.Key(n.Input);
      json.Integer(int64_t(from));
      json.Key(n.Output);
      json.Integer(int64_t(to));
      json.EndObject();
    }
    json.EndArray();
    json.Key("channels");
    json.BeginArray();
    if (scene.Input->Flat) {
      for (size_t c = 0; c < scene.Channels.size(); ++c) {
        WriteChannel(json, 2 * c, scene.Channels[c].Node, n.Rotation);
        WriteChannel(json, 2 * c + 1, scene.Channels[c].Node, n.Translation);
      }
    } else {
      // every node has its channel, the identity where the tag leaves it at rest,
      // so that a viewer that keeps a node's last pose (Blender's actions) never
      // shows another tag's there
      std::fill(samplerOfKey.begin(), samplerOfKey.end(), 0);
      // With a rest sampler and keys 2 and 4 moving, key 2 gets sampler 1, key 4 gets 2 and the
      // others stay 0. Without a rest sampler but with a view, all keys move and the numbers start
      // at 0.
      const size_t first = out.HasRest ? 1 : 0;
      if (out.View != SIZE_MAX)
        for (size_t m = 0; m < scene.Plans[a].Moving.size(); ++m) samplerOfKey[scene.Plans[a].Moving[m]] = first + m;
      for (const TGltfChannelNode& c : scene.Channels)
        WriteChannel(json, samplerOfKey[size_t(scene.KeyIndex[size_t(c.Bone) * 3 + size_t(c.AngleIndex)])], c.Node,
                     n.Rotation);
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
}

// Only for an animation with a view of its own, since the view is looked up unchecked. Calls must
// come in the order of the views' offsets, because the stream can only go forward; ZerosTo fills
// any gap before the view.
void StreamAnimation(TGlbStream& out, TGltfScene& scene, const TBinLayout& bin, const TGltfAnimationsLayout& layout,
                     size_t a) {
  const TGltfAnimationOut& animation = layout.Outs[a];
  const TGltfAnimationPlan& plan = scene.Plans[a];
  const TGltfView& view = bin.Views()[animation.View];
  out.ZerosTo(view.Offset);
  const TTagSamples sampled = scene.Sample(a);
  // plan.Count already stands in the accessors, so another number of samples would make them point
  // at the wrong bytes.
  if (sampled.Count != plan.Count) throw std::logic_error("a tag sampled twice gave other counts");
  if (!scene.Input->Flat)
    StreamExact(out, scene, plan, sampled);
  else
    StreamFlat(out, scene, plan, sampled);
  if (out.BinAt() != view.Offset + view.Size) throw std::logic_error("an animation's samples other than laid out");
}
