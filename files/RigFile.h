#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/SksFile.h"
#include "model/AnimData.h"

// The RIG file: the magic cell RIG, the script identifier as a packed text, the SKS
// body (files/SksFile.h), then for each body part p = 0..P-1:
//   N, its tag count, as a byte-count cell; per tag (length in ms, K key frames);
//   per key frame in KeyFrames order (time in ms, R rotations), then per rotation
//   Angle1, Angle2, Angle3 as float cells and (bone, 0).
// Lengths and times are 16-bit in the file: 0..65535 ms. The file ends after the
// last rotation; nothing beyond it is read.

inline constexpr const char* kRigFilter = "MarloEngine models *.RIG|*.RIG";
inline constexpr const char* kWrongRigFile = "Wrong MarloEngine Model file!";

// The whole RIG file of the animation editor's tables. A tag counted in TagCounts
// that has no stored record yet is written as a tag of length 0 without key frames.
// Throws TFormatError, before anything is written, for a model the format cannot
// hold: a mesh or skeleton too large, or a tag length or key frame time outside
// 0..65535 ms (the message names the body part and the tag).
std::vector<uint8_t> EncodeRig(const TAnimData& anim);

// False for a first cell other than the RIG magic, and then nothing changes. Throws
// TIoError("Read beyond end of file") for a file that ends early and TFormatError
// for one that breaks a rule (besides the SKS body's rules: at most 256 key frames a
// tag, every rotation's bone below BoneCount); nothing changes then either.
// Otherwise the model replaces the whole of `anim`: ScriptIdentifier, the rig and
// its pose as ParseSkinnedSkeleton fills them, and exactly the tags of the file in
// TagCounts and TagTable.
bool ParseModelFile(std::span<const uint8_t> bytes, TAnimData& anim);

// Appends ".RIG" unless the path's last three characters are exactly "RIG".
std::string RigExtensionRule(const std::string& path);
