#pragma once
// What the glTF fuzzer and the corpus replay give a glTF file for each file it
// names (its external buffers): bytes of the input itself, never the disk, so a
// link, a folder, a FIFO or a missing file is never met. The name chooses among
// the answers, so that the input chooses too, by the name's length:
//   a multiple of 4:      the whole input
//   one over:             "File not found" (TIoError)
//   two over:             an empty file
//   three over:           the input's second half (from byte size / 2 on)
// A name outside the folder is noted as the reader's fault.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/ImportedMesh.h"
#include "platform/Errors.h"

namespace importchecks {

inline TNamedFileReader ChosenAnswers(std::span<const uint8_t> bytes, std::string& fault) {
  return [bytes, &fault](const std::string& name) -> std::vector<uint8_t> {
    if (!IsNameInFolder(name)) fault = "asked for " + name;
    switch (name.size() % 4) {
      case 1: throw TIoError("File not found");
      case 2: return {};
      case 3: return {bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end()};
      default: return {bytes.begin(), bytes.end()};
    }
  };
}

// An image the file holds is given as it is stored, only as PNG or JPEG, and
// never besides a texture file.
inline std::string EmbeddedTextureFault(const TImportedMesh& imported) {
  const std::vector<uint8_t>& image = imported.EmbeddedTexture;
  const std::string& ending = imported.EmbeddedTextureEnding;
  if (image.empty()) return ending.empty() ? "" : "an ending without an image";
  if (!imported.TextureName.empty()) return "an embedded image besides the texture file";
  const bool png = image.size() >= 8 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G';
  const bool jpeg = image.size() >= 3 && image[0] == 0xFF && image[1] == 0xD8 && image[2] == 0xFF;
  if ((ending == "png" && png) || (ending == "jpg" && jpeg)) return "";
  return "an embedded image of the ending " + ending + " that is not of that kind";
}

}  // namespace importchecks
