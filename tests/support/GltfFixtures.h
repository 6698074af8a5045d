#pragma once
// Small animated models for the glTF export: each shows a way in which a joint
// per bone would not play what the animation window poses.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "model/AnimData.h"
#include "support/RigBuilder.h"

namespace gltf_fixtures {

inline float Deg(double degrees) { return float(degrees * std::numbers::pi / 180); }

struct TBoneSpec {
  // Indices into the fixture's Skel. A bone whose Start is another bone's End continues it as its
  // child.
  uint16_t Start, End;
  std::vector<uint16_t> Links;
  uint8_t Part = 1;
};
struct TKeySpec {
  int32_t Time;
  std::vector<TBoneAngles> Angles;  // per bone of the tag's body part, ascending bone index
};
struct TTagSpec {
  int Part;  // body part index
  int32_t Duration;
  std::vector<TKeySpec> Keys;
};
struct TFixture {
  const char* Name;
  std::vector<TVec3> Vertices;
  std::vector<TVec3> Skel;
  std::vector<TBoneSpec> Bones;
  std::vector<TTagSpec> Tags;
  std::vector<std::string> PartNames{"Body"};
  // empty: a strip of triangles (i, i+1, i+2) textured by the same indices
  std::vector<TFace> Faces{}, TexFaces{};
  std::vector<TVec3> TexVertices{};
};

// The fixture through the one rig builder: its bones in their body parts, its tags
// in order.
inline TAnimData MakeAnim(const TFixture& f) {
  rigbuilder::TRigSpec r;
  r.Vertices = f.Vertices;
  r.Faces = f.Faces;
  r.TexFaces = f.TexFaces;
  r.TexVertices = f.TexVertices;
  if (r.Faces.empty()) {
    for (size_t i = 0; i + 2 < f.Vertices.size(); ++i)
      r.Faces.push_back({uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    r.TexFaces = r.Faces;
    for (size_t i = 0; i < f.Vertices.size(); ++i) r.TexVertices.push_back({0.1f * float(i % 10), 0.05f * float(i % 20), 0});
  }
  r.SkelVertices = f.Skel;
  for (const std::string& name : f.PartNames) r.Parts.push_back({name, {}});
  for (size_t b = 0; b < f.Bones.size(); ++b) {
    const TBoneSpec& spec = f.Bones[b];
    r.Bones.push_back({spec.Start, spec.End, spec.Links});
    if (spec.Part >= 1 && spec.Part <= r.Parts.size()) r.Parts[spec.Part - 1].Bones.push_back(uint16_t(b));
  }
  std::vector<rigbuilder::TTagSpec> tags;
  for (const TTagSpec& spec : f.Tags) {
    std::vector<uint16_t> bones;
    for (size_t b = 0; b < f.Bones.size(); ++b)
      if (f.Bones[b].Part == spec.Part + 1) bones.push_back(uint16_t(b));
    rigbuilder::TTagSpec& t = tags.emplace_back();
    t.Part = spec.Part;
    t.Tag.Duration = spec.Duration;
    t.Tag.KeyFrameCount = uint16_t(spec.Keys.size());
    // angles beyond the bones are dropped, missing ones are 0
    for (size_t k = 0; k < spec.Keys.size(); ++k)
      t.Tag.KeyFrames[k] = TKeyFrame(spec.Keys[k].Time, bones,
                                     std::span(spec.Keys[k].Angles).first(std::min(bones.size(), spec.Keys[k].Angles.size())));
  }
  return rigbuilder::MakeAnim(r, std::move(tags));
}

inline const TVec3 kO{0, 0, 0};
inline const TBoneAngles kTurn1{Deg(30), Deg(-50), Deg(70)};
inline const TBoneAngles kTurn2{Deg(-80), Deg(40), Deg(-20)};
inline const TBoneAngles kTurn3{Deg(15), Deg(100), Deg(35)};

// Vertices off every axis, so that every turn moves them.
inline std::vector<TVec3> Cloud(int n) {
  std::vector<TVec3> out;
  for (int i = 0; i < n; ++i) out.push_back({0.3f + 0.17f * float(i % 5), -0.4f + 0.23f * float(i % 7), 0.2f + 0.31f * float(i)});
  return out;
}

inline std::vector<TFixture> Fixtures() {
  const std::vector<TVec3> chain{kO, {0.1f, 0.2f, 1}, {-0.2f, 0.1f, 2}, {0.3f, -0.1f, 3}};
  std::vector<TFixture> f;
  f.push_back({"a vertex linked to a child but not its parent",
               Cloud(5), chain, {{0, 1, {1, 2}}, {1, 2, {0, 1, 3}}},
               {{0, 800, {{0, {{}, {}}}, {400, {kTurn1, kTurn2}}, {800, {kTurn2, kTurn3}}}}}});
  f.push_back({"a grandchild and grandparent but not the bone between",
               Cloud(5), chain, {{0, 1, {0, 4}}, {1, 2, {1, 4}}, {2, 3, {0, 2}}},
               {{0, 500, {{0, {{}, {}, {}}}, {250, {kTurn1, kTurn2, kTurn3}}, {500, {kTurn3, kTurn1, kTurn2}}}}}});
  f.push_back({"bones sharing a start vertex",
               Cloud(5), chain, {{0, 1, {0, 1}}, {0, 2, {1, 2}}, {1, 3, {0, 2, 3}}},
               {{0, 400, {{0, {kTurn1, {}, {}}}, {400, {kTurn2, kTurn3, kTurn1}}}}}});
  f.push_back({"a bone with two parents",
               Cloud(5), chain, {{0, 2, {0, 1}}, {1, 2, {1, 2}}, {2, 3, {0, 1, 2, 3}}},
               {{0, 300, {{0, {}}, {300, {kTurn1, kTurn2, kTurn3}}}}}});
  f.push_back({"two roots, a tag each",
               Cloud(5), chain, {{0, 1, {0, 1}, 1}, {2, 3, {1, 2}, 2}},
               {{0, 300, {{0, {{}}}, {300, {kTurn1}}}}, {1, 200, {{0, {kTurn2}}, {200, {kTurn3}}}}},
               {"Lower", "Upper"}});
  f.push_back({"a duplicate link",
               Cloud(4), chain, {{0, 1, {1, 1, 2}}, {1, 2, {1, 3}}},
               {{0, 300, {{0, {{}, {}}}, {300, {kTurn1, kTurn2}}}}}});
  {
    TFixture seam{"a seam vertex with two texture coordinates",
                  Cloud(4), chain, {{0, 1, {0, 1, 2, 3}}},
                  {{0, 200, {{0, {{}}}, {200, {kTurn3}}}}}};
    seam.Faces = {{0, 1, 2}, {0, 2, 3}};
    seam.TexFaces = {{0, 1, 2}, {3, 2, 4}};
    seam.TexVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 0.25f, 0}, {0, 1, 0}};
    f.push_back(seam);
  }
  f.push_back({"a Latin-1 body part name",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 100, {{0, {{}}}, {100, {kTurn1}}}}},
               {"K\xF6rper \xE9t\xE9"}});
  f.push_back({"key frames made out of order",
               Cloud(4), chain, {{0, 1, {0, 1, 2}}, {1, 2, {1, 2, 3}}},
               {{0, 900, {{0, {{}, {}}}, {600, {kTurn2, kTurn1}}, {300, {kTurn1, kTurn3}}, {900, {kTurn3, kTurn2}}}}}});
  f.push_back({"a key frame past the tag's end",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 500, {{0, {{}}}, {300, {kTurn1}}, {800, {kTurn3}}}}}});
  f.push_back({"a turn of 400 degrees in 300 ms",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 300, {{0, {{}}}, {300, {{Deg(400), Deg(-400), Deg(400)}}}}}}});
  f.push_back({"a first key frame later than 0",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 400, {{150, {kTurn1}}, {350, {kTurn2}}}}}});
  f.push_back({"a key frame before 0 and none at 0",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 300, {{-100, {kTurn1}}, {200, {kTurn2}}}}}});
  f.push_back({"two key frames at one time, the first made wins",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 400, {{0, {{}}}, {200, {kTurn1}}, {200, {kTurn2}}, {400, {kTurn3}}}}}});
  f.push_back({"every key frame past the tag's end",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 100, {{150, {kTurn1}}, {250, {kTurn2}}}}}});
  f.push_back({"tags without key frames beside one that turns",
               Cloud(3), chain, {{0, 1, {0, 1, 2}}},
               {{0, 250, {}}, {0, 300, {{0, {{}}}, {300, {kTurn1}}}}, {0, 0, {}}}});
  return f;
}


// 300 root bones, each turning a vertex of its own: 301 joints.
inline TFixture WideFixture() {
  TFixture wide{"wide", Cloud(300), {}, {}, {}};
  TKeySpec first{0, {}}, last{100, {}};
  for (int b = 0; b < 300; ++b) {
    wide.Skel.push_back({float(b), 0, 0});
    wide.Skel.push_back({float(b), 0, 1});
    // Bone 5 runs from point 10 to point 11 and holds vertex 5. No two bones share a point, so
    // each is a root.
    wide.Bones.push_back({uint16_t(2 * b), uint16_t(2 * b + 1), {uint16_t(b)}});
    first.Angles.push_back({});
    last.Angles.push_back({Deg(b % 90), 0, 0});
  }
  // Set after the loop because the list copies both key frames; set before it, they would hold no
  // angles.
  wide.Tags = {{0, 100, {first, last}}};
  return wide;
}

// A chain of 400 bones, every vertex linked to all of them, all three angles turning:
// 1201 nodes deep in the exact form.
inline TFixture DeepFixture() {
  TFixture deep{"deep", {{0.5f, 0.25f, 0}, {0.25f, 0.5f, 0.1f}, {0.1f, 0.2f, 0.3f}}, {}, {}, {}};
  TKeySpec rest{0, {}}, turned{200, {}};
  for (int b = 0; b < 400; ++b) {
    deep.Skel.push_back({0, 0, float(b) * 0.001f});
    // bone b ends where bone b-1 starts: each continues the one after it
    deep.Bones.push_back({uint16_t(b), uint16_t(b == 0 ? 399 : b - 1), {0, 1, 2}});
    rest.Angles.push_back({});
    turned.Angles.push_back({Deg(0.1), Deg(-0.15), Deg(0.2)});
  }
  deep.Skel.push_back({0, 0, 0.5f});
  // Replaces the 399 set in the loop, which is bone 399's start and would close the chain into a
  // ring. Point 400 starts no bone, so bone 0 is the last child and bone 399 the root.
  deep.Bones[0].End = 400;
  deep.Tags = {{0, 200, {rest, turned}}};
  return deep;
}

// 22000 triangles whose corners are 66000 distinct (mesh vertex, texture vertex)
// pairs, past what 16-bit indices hold: texture vertices run up to the 65535 the
// files hold and start again beside other mesh vertices.
inline TFixture ManyCornersFixture() {
  TFixture many{"many corners", Cloud(300), {kO, {0, 0, 1}}, {{0, 1, {}}}, {{0, 100, {{0, {{}}}, {100, {kTurn1}}}}}};
  for (uint16_t v = 0; v < 300; ++v) many.Bones[0].Links.push_back(v);
  // Carries a pair in a TFace: a is the mesh vertex, b the texture vertex. Corner 0 gives (0, 0);
  // corner 65535 starts the texture vertices again but gives (136, 0), as (1 + 65535) % 300 is
  // 136, so the pair is new.
  const auto corner = [](int c) { return TFace{uint16_t((c / 65535 + c) % 300), uint16_t(c % 65535), 0}; };
  for (int i = 0; i < 22000; ++i) {
    const TFace a = corner(3 * i), b = corner(3 * i + 1), c = corner(3 * i + 2);
    many.Faces.push_back({a.a, b.a, c.a});
    many.TexFaces.push_back({a.b, b.b, c.b});
  }
  for (int t = 0; t < 65535; ++t) many.TexVertices.push_back({float(t % 256) / 256, float(t / 256) / 256, 0});
  return many;
}

}  // namespace gltf_fixtures
