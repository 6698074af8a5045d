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
#include "support/RigBuilder.h"
#include "support/Hex.h"

// Three vertices, one triangle, three texture vertices, two skeleton vertices,
// three bones (0: 0->1 linking 0 and 2, body part 1; 1: 1->0 without links or
// body part; 2: 0->1 linking 1, body part 1) and one body part "Arm".
inline rigbuilder::TRigSpec SmallRig() {
  rigbuilder::TRigSpec r;
  r.Scale = 2.0f;
  r.Vertices = {{1, -2.5f, 0}, {0, 1, 2}, {0.5f, 0, 1}};
  r.Faces = {{0, 1, 2}};
  r.TexVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  r.TexFaces = {{2, 1, 0}};
  r.SkelVertices = {{0, 0, 0}, {0, 0, 2}};
  r.Bones = {{0, 1, {0, 2}}, {1, 0, {}}, {0, 1, {1}}};
  r.Parts = {{"Arm", {0, 2}}};
  return r;
}

// The SKS file of SmallRig, cell by cell.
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

// The animation model of SmallRig with identifier "Hero" and two tags of body
// part 0 ("Arm"): tag 0 of 1000 ms with key frames at 0 and 500 turning bones 0
// and 2; tag 1 of 250 ms without key frames.
inline std::vector<rigbuilder::TTagSpec> SmallTags() {
  std::vector<rigbuilder::TTagSpec> tags(2);
  tags[0].Tag = rigbuilder::MakeTag(1000, {0, 2}, {0, 500}, {{{0, 0, -1}, {0, 1.5f, 0}}, {{0.25f, 0, -1}, {0, 1.5f, 0}}});
  tags[1].Tag.Duration = 250;
  return tags;
}
inline TAnimData SmallAnim() { return rigbuilder::MakeAnim(SmallRig(), SmallTags(), "Hero"); }
