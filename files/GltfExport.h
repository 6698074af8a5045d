#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/AnimData.h"
#include "platform/Progress.h"
#include "platform/SafeWrite.h"

// The animated model as one binary glTF 2.0 file (.glb) that a viewer plays as
// the animation window poses it.
//
// The exact form. glTF is y-up, the editor z-up: glTF (x, y, z) = editor (x, z, -y).
// Bone b turns a vertex p to R_b (p - c_b) + c_b about its rest start vertex c_b,
// R_b = Ry(A3) Rz(A2) Rx(A1) in glTF axes. A mesh vertex is turned by the bones of
// the pose order that link it, in that order (its link sequence). The joints are
// the trie of those sequences read from the last bone to the first: a trie node of
// bone b under one of bone b' is placed at c_b - c_b' and turned by R_b, split into
// single-axis nodes (outer to inner Y by A3, Z by A2, X by A1; an axis no tag turns
// is left out), and its joint, the innermost of them, has the inverse bind matrix
// translate(-c_b). Every vertex has weight 1 on the joint of its sequence; vertices
// no bone turns are bound to the root joint at the origin. Each angle is linear in
// time between key frames and slerp between two turns about one axis is exact, so
// samples at the key frames give the pose at every time, as long as no turn
// between two samples reaches half a circle: longer turns are cut into pieces of
// at most PieceDegrees. Pieces of 2 degrees (the default) play to float precision
// in importers that blend a rotation's components linearly and then normalise it.
//
// One animation per stored tag, named "<body part>/Tag <n>" (n as the tag list
// counts), times in seconds: samples at the distinct key frame times up to the
// tag's length (the first key frame in creation order wins on equal times), one at
// the length itself; where the pose jumps (the rest pose before a first key frame
// later than 0), samples half a millisecond before and after the moment, so that
// importers that merge close keys keep the jump. Every node that turns in some tag
// has a channel in every animation, identity where the tag does not turn it, so a
// viewer never keeps another tag's pose; a tag that turns none of them is its rest
// pose from 0 to its length. Every node has a name of its own: a bone the joints
// hold more than once is "Bone 2 Z", "Bone 2 Z #2", ...
//
// The flat form (Flat): one joint per link sequence, directly under the root,
// turned and moved as the whole sequence turns its vertices, sampled at most every
// FlatStepDegrees of any bone's angle. It is approximate (slerp and a linear
// translation between samples), for skeletons deeper than viewers take.
//
// The mesh: one glTF vertex per distinct (mesh vertex, texture vertex) pair of the
// triangles, TEXCOORD_0 = (u, 1 - v); the texture embedded as the given PNG bytes;
// an unlit, double-sided material; 16-bit indices when they fit; JOINTS_0 8-bit up
// to 256 joints, else 16-bit.

// The default largest turn between two samples, in degrees.
inline constexpr double kGltfPieceDegrees = 2;

struct TGltfExportInput {
  const TAnimData* Anim = nullptr;  // SkinnedModel required; no tags: no animations
  // PoseOrder of the model: the order the pose applies the bones in
  std::span<const uint16_t> Order;
  std::span<const uint8_t> Png;  // the texture; empty: a material without one
  bool Flat = false;
  double PieceDegrees = kGltfPieceDegrees;  // the largest turn between two samples, above 0, below 180
  double FlatStepDegrees = 0.5;
  // what a refusal for the file's size suggests
  std::string TooLargeAdvice = "Export with --flat, with a larger --piece, or with fewer tags.";
  // told of each tag sampled; its Report throws TCancelled when the user cancels
  TProgress* Progress = nullptr;
};

// The deepest node chain (root joint included) of the exact form: three.js fails
// near 2000 nodes deep, Blender's importer near 1500.
inline constexpr int kMaxGltfNodeDepth = 1000;
// The most joints one skin may have: JOINTS_0 holds 16-bit joint numbers.
inline constexpr int kMaxGltfJoints = 65536;

// The largest GLB: its header holds the file's length in 32 bits.
inline constexpr uint64_t kMaxGlbBytes = 0xFFFFFFFF;

// The export made ready: the scene, the layout of the BIN chunk and the length of
// the JSON (written once only to be counted), so that every refusal of the model
// comes before a byte is written; Write then hands the file to a sink in pieces,
// the JSON written again as it goes and each tag sampled again as its samples are
// written, so that neither the JSON nor the BIN chunk is ever held whole. The
// input must outlive it. Write may be called again and gives the same bytes.
class TGltfExport {
 public:
  explicit TGltfExport(const TGltfExportInput& input);
  ~TGltfExport();
  uint64_t Size() const;  // the file's bytes
  void Write(const TByteSink& sink);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The .glb bytes. A model the form cannot hold (no triangles, too many joints, a
// hierarchy too deep for the exact form, a coordinate or angle that is not a
// finite number, a turn too long to sample, a file above kMaxGlbBytes) throws
// TFormatError with a message saying why. The size is estimated from the counts
// (glTF vertices, triangles, joints, samples) before the file is made, and a file
// too large is refused then: "The glTF file would be 5.1 GB, more than a GLB can
// hold (4 GiB). " and TooLargeAdvice. The file is built once, in one buffer of
// its size: its memory is about the file's size besides the model, its layout
// and one tag's samples.
std::vector<uint8_t> ExportGltf(const TGltfExportInput& input);

// The same file written safely to `path` (platform/SafeWrite) as it is made: the
// memory is the model's, its layout's and one tag's samples. A refusal of the
// model comes before the file is touched; a write's failure throws TIoError.
void ExportGltfFile(const TGltfExportInput& input, const std::string& path);

// The size ExportGltf's file would have, estimated from the counts as the export
// does first: at least the file's size, and above it by a little of its JSON. A
// model the form cannot hold throws as ExportGltf does, but for its size.
uint64_t EstimateGltfSize(const TGltfExportInput& input);

// "glTF binary *.glb|*.glb" and the name the file gets: ".glb" appended unless
// the chosen name ends in it (any case).
inline constexpr const char* kGltfFilter = "glTF binary *.glb|*.glb";
std::string GltfExtensionRule(const std::string& chosen);
