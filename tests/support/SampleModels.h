#pragma once
// Small models with known tables for the file tests, the corpus and the benchmarks.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/SksFile.h"
#include "model/AnimData.h"
#include "model/Mesh.h"
#include "model/Skeleton.h"
#include "support/Bones.h"
#include "support/Hex.h"

// Three vertices, one triangle, three texture vertices, two skeleton vertices,
// three bones (0: 0->1 linking 0 and 2, body part 1; 1: 1->0 without links or
// body part; 2: 0->1 linking 1, body part 1) and one body part "Arm".
inline void MakeSmallModel(TMesh& mesh, TSkeleton& skel) {
  mesh = TMesh{};
  mesh.Scale = 2.0f;
  mesh.VertexCount = 3;
  mesh.Vertices = {{1, -2.5f, 0}, {0, 1, 2}, {0.5f, 0, 1}};
  mesh.FaceCount = 1;
  mesh.Faces = {{0, 1, 2}};
  mesh.TexVertexCount = 3;
  mesh.TexVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.TexFaces = {{2, 1, 0}};
  skel.SkelVertexCount = 2;
  skel.SkelVertices[0] = {0, 0, 0};
  skel.SkelVertices[1] = {0, 0, 2};
  skel.BoneCount = 3;
  SetBone(skel, 0, {0, 1, {0, 2}});
  SetBone(skel, 1, {1, 0, {}});
  SetBone(skel, 2, {0, 1, {1}});
  skel.BoneBodyPart[0] = 1;
  skel.BoneBodyPart[1] = 0;
  skel.BoneBodyPart[2] = 1;
  skel.BodyPartCount = 1;
  skel.BodyPartNames[1] = "Arm";
}

// The SKS file of MakeSmallModel, cell by cell.
inline std::vector<uint8_t> SmallModelSks() {
  return Hex(
      "03 53 4B 53  00 00 00 40"                   // magic, scale 2
      " 03 00 01 00  03 00 00 00"                  // V 3, F 1; T 3
      " 00 00 80 3F  00 00 20 C0  00 00 00 00"     // (1, -2.5, 0)
      " 00 00 00 00  00 00 80 3F  00 00 00 40"     // (0, 1, 2)
      " 00 00 00 3F  00 00 00 00  00 00 80 3F"     // (0.5, 0, 1)
      " 00 00 01 00  02 00 00 00"                  // triangle 0 1 2
      " 00 00 00 00  00 00 00 00  00 00 00 00"     // texture vertices
      " 00 00 80 3F  00 00 00 00  00 00 00 00"
      " 00 00 00 00  00 00 80 3F  00 00 00 00"
      " 02 00 01 00  00 00 00 00"                  // texture triangle 2 1 0
      " 02 00 03 00"                               // S 2, B 3
      " 00 00 00 00  00 00 00 00  00 00 00 00"     // (0, 0, 0)
      " 00 00 00 00  00 00 00 00  00 00 00 40"     // (0, 0, 2)
      " 00 00 01 00  02 00 01 00  00 00 00 00  02 00 00 00"  // bone 0
      " 01 00 00 00  00 00 00 00"                  // bone 1
      " 00 00 01 00  01 00 01 00  01 00 00 00"     // bone 2
      " 01 00 00 00  02 00 00 00  03 41 72 6D  00 00 00 00");  // P 1, "Arm"
}

// The animation model of MakeSmallModel with identifier "Hero" and two tags of
// body part 0 ("Arm"): tag 0 of 1000 ms with key frames at 0 and 500 turning bones
// 0 and 2; tag 1 of 250 ms without key frames.
inline void MakeSmallAnim(TAnimData& anim) {
  TMesh mesh;
  TSkeleton skel;
  MakeSmallModel(mesh, skel);
  if (!ParseSkinnedSkeleton(EncodeSks(mesh, skel), anim)) throw std::logic_error("bad sample");
  anim.ScriptIdentifier = "Hero";
  anim.TagCounts[0] = 2;
  TTag& tag = anim.Tag(0, 0).emplace();
  tag.Duration = 1000;
  tag.KeyFrameCount = 2;
  for (int k = 0; k < 2; ++k) {
    const uint16_t bones[] = {0, 2};
    const TBoneAngles angles[] = {{0.25f * k, 0, -1}, {0, 1.5f, 0}};
    tag.KeyFrames[k] = TKeyFrame(k * 500, bones, angles);
  }
  anim.Tag(0, 1).emplace().Duration = 250;
}
