#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "animate/GltfExportRun.h"
#include "model/AnimData.h"
#include "platform/Dialogs.h"
#include "views/TextureGL.h"

struct TCommandLine;

// The texture as PNG bytes for the glTF file (QImage encodes them; no
// application object is needed for that).
std::vector<uint8_t> TexturePng(const TTextureGL& texture);

// EncodeGltfWithPng on the texture's PNG bytes.
std::vector<uint8_t> EncodeGltf(const TAnimData& anim, const TTextureGL& texture, bool flat = false,
                                double pieceDegrees = kGltfPieceDegrees,
                                const std::string& tooLargeAdvice = kGltfMenuAdvice, TProgress* progress = nullptr);

// "Export glTF...": plans the export first (a refusal comes before any dialog; a long
// export shows a progress dialog, whose Cancel ends the command without a file), asks
// for the file name (filter "glTF binary *.glb|*.glb", ".glb" appended when missing),
// asks "Overwrite existing file?" for an existing file, then writes it safely as it is
// made, with a progress dialog again (a Cancel there leaves the previous file). A
// cancelled dialog or a No writes nothing. Errors are thrown for RunCommand.
void ExportGltfFile(Dialogs& dialogs, const TAnimData& anim, const TTextureGL& texture);

// The command-line export (RunGltfExport of animate/GltfExportRun) with the
// program's image reader and PNG encoder.
int RunGltfExport(const TCommandLine& line);
