#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/GltfExport.h"
#include "model/AnimData.h"
#include "platform/Dialogs.h"
#include "views/TextureGL.h"

struct TCommandLine;

// What the menu's refusal of a file too large for a GLB suggests (the command
// line's names its options).
inline constexpr const char* kGltfMenuAdvice = "Export with fewer tags, or from the command line with --flat or a larger --piece.";

// The texture as PNG bytes for the glTF file (QImage encodes them; no
// application object is needed for that).
std::vector<uint8_t> TexturePng(const TTextureGL& texture);

// The .glb of the model with the texture embedded, in the exact form by default. A
// model the form cannot hold throws TFormatError with the reason; a file too large
// for a GLB is refused with `tooLargeAdvice` after the size.
std::vector<uint8_t> EncodeGltf(const TAnimData& anim, const TTextureGL& texture, bool flat = false,
                                double pieceDegrees = kGltfPieceDegrees,
                                const std::string& tooLargeAdvice = kGltfMenuAdvice, TProgress* progress = nullptr);

// "Export glTF...": encodes first (a refusal comes before any dialog; a long export
// shows a progress dialog, whose Cancel ends the command without a file), asks for the
// file name (filter "glTF binary *.glb|*.glb", ".glb" appended when missing), asks
// "Overwrite existing file?" for an existing file, then writes it safely. A
// cancelled dialog or a No writes nothing. Errors are thrown for RunCommand.
void ExportGltfFile(Dialogs& dialogs, const TAnimData& anim, const TTextureGL& texture);

// MarloModel --export-gltf MODEL TEXTURE.bmp OUT.glb [--flat] [--piece DEG]: the
// model file (an SKS file when its name ends in "sks", any case, else a RIG file),
// the texture, the .glb written safely. No window, no display. Returns the exit
// code; a failure's message goes to standard error.
int RunGltfExport(const TCommandLine& line);
