#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the glTF reader checks of a .gltf or .glb file before the loader sees it:
// the GLB's header and chunk lengths, how deep its JSON nests, and the extensions
// it requires, so that each fault gets a message of its own rather than the
// loader's first complaint about what follows from it.
struct TGltfContainer {
  bool Binary = false;  // the bytes begin with the GLB magic "glTF"
  // The top-level "extensionsRequired" strings, in file order; empty when the
  // JSON is not valid (the loader then says why).
  std::vector<std::string> Required;
};

// The JSON's nesting that the loader's recursive copies are allowed: real files
// nest a dozen levels.
inline constexpr int kMaxGltfJsonDepth = 100;

// Throws TFormatError for
//   - a GLB shorter than its 20-byte header ("The GLB file ends inside its
//     header"), of another version than 2, or whose header gives more bytes than
//     the file has;
//   - a GLB whose first chunk is not JSON, is empty, reaches past the file, or
//     whose length cuts the JSON short or holds more than the JSON ("The GLB
//     file's JSON chunk ends before its JSON does: the chunk length (12 bytes) is
//     too short");
//   - a BIN chunk longer than the file (the loader measures it without its own
//     8-byte header);
//   - JSON nested deeper than kMaxGltfJsonDepth, .gltf or .glb.
// A .gltf whose JSON is not valid passes: the loader's message names the fault.
TGltfContainer CheckGltfContainer(std::span<const uint8_t> bytes);
