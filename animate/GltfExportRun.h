#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "files/CommandLine.h"
#include "files/GltfExport.h"
#include "model/AnimData.h"
#include "platform/Progress.h"
#include "views/TextureGL.h"

// What the menu's refusal of a file too large for a GLB suggests (the command
// line's names its options).
inline constexpr const char* kGltfMenuAdvice = "Export with fewer tags, or from the command line with --flat or a larger --piece.";

// The .glb of the model with `png`, the texture's PNG bytes, embedded, in the exact
// form by default. A model the form cannot hold throws TFormatError with the reason;
// a file too large for a GLB is refused with `tooLargeAdvice` after the size.
std::vector<uint8_t> EncodeGltfWithPng(const TAnimData& anim, std::span<const uint8_t> png, bool flat = false,
                                       double pieceDegrees = kGltfPieceDegrees,
                                       const std::string& tooLargeAdvice = kGltfMenuAdvice,
                                       TProgress* progress = nullptr);

// The export of a model made ready for a file (TGltfExport): every refusal of the
// model has come by then, with the samples and the JSON still to be made as the
// file is written. It holds what its input names.
struct TPreparedGltf {
  std::vector<uint8_t> Png;
  std::vector<uint16_t> Order;
  TGltfExportInput Input;  // its Progress may be changed for the writing
  std::unique_ptr<TGltfExport> Export;
};
std::unique_ptr<TPreparedGltf> PrepareGltf(const TAnimData& anim, std::vector<uint8_t> png, bool flat = false,
                                           double pieceDegrees = kGltfPieceDegrees,
                                           const std::string& tooLargeAdvice = kGltfMenuAdvice,
                                           TProgress* progress = nullptr);

// What the command-line export takes from the layers above: the image reader and
// the PNG encoder (both may throw, with a message that names the image where it
// is about it), and the start-up's rule of which names are meshes, for the refusal
// of a mesh given as the model.
struct TGltfExportSteps {
  std::function<void(TTextureGL& texture, const std::string& path)> LoadTexture;
  std::function<std::vector<uint8_t>(const TTextureGL& texture)> Png;
  std::function<bool(const std::string& path)> IsMeshName;
};

// MarloModel --export-gltf MODEL TEXTURE.bmp OUT.glb [--flat] [--piece DEG]: the
// model file (an SKS file when its name ends in "sks", any case, else a RIG file),
// the texture, the .glb written safely. No window, no display. Returns the exit
// code; a failure's message goes to standard error, the flat form's note to
// standard output.
int RunGltfExport(const TCommandLine& line, const TGltfExportSteps& steps);
