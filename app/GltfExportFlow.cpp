/*
 * Connects the program's texture and dialogs to the glTF writer. TexturePng turns raw RGB pixels
 * into PNG bytes, which EncodeGltf and ExportGltfFile pass on with the model. The menu export
 * plans first, then asks for a name, then writes; the command-line export hands its image
 * functions over as callbacks instead.
 */
#include "app/GltfExportFlow.h"

#include <QBuffer>
#include <QImage>
#include <memory>
#include <optional>

#include "app/ProgressRun.h"
#include "app/platform/BitmapReader.h"
#include "files/CellFile.h"
#include "files/CommandLine.h"
#include "modeller/StartUp.h"
#include "platform/Errors.h"
#include "platform/SafeWrite.h"

std::vector<uint8_t> TexturePng(const TTextureGL& texture) {
  // The pixels must be exactly three bytes each, so a 2 by 2 texture needs 12; anything else gives
  // no PNG at all. The factors are widened before multiplying, so that large sizes do not overflow
  // int.
  if (texture.Width <= 0 || texture.Height <= 0 ||
      texture.Pixels.size() != size_t(texture.Width) * size_t(texture.Height) * 3)
    return {};
  // QImage uses the pixel buffer without copying it. The row length is given because QImage
  // otherwise expects rows padded to four bytes: 5 pixels take 15 bytes here, not 16.
  const QImage image(texture.Pixels.data(), texture.Width, texture.Height, texture.Width * 3,
                     QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw TIoError("The texture could not be encoded as PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> EncodeGltf(const TAnimData& anim, const TTextureGL& texture, bool flat,
                                double pieceDegrees, const std::string& tooLargeAdvice, TProgress* progress) {
  // no model is refused before the texture is encoded
  if (!anim.SkinnedModel) return EncodeGltfWithPng(anim, {}, flat, pieceDegrees, tooLargeAdvice, progress);
  return EncodeGltfWithPng(anim, TexturePng(texture), flat, pieceDegrees, tooLargeAdvice, progress);
}

void ExportGltfFile(Dialogs& dialogs, const TAnimData& anim, const TTextureGL& texture) {
  // the model planned, and every refusal made, before the dialogs; the file is
  // made as it is written, so that neither its JSON nor its samples are held whole
  std::unique_ptr<TPreparedGltf> prepared;
  // The plan is kept outside the lambda because the second run, after the dialogs, writes from it.
  RunWithProgress(nullptr, "Exporting glTF...", [&](TProgress& progress) {
    prepared = PrepareGltf(anim, anim.SkinnedModel ? TexturePng(texture) : std::vector<uint8_t>{}, false,
                           kGltfPieceDegrees, kGltfMenuAdvice, &progress);
  });
  const std::optional<std::string> chosen = dialogs.SaveFile(kGltfFilter);
  if (!chosen) return;
  const std::string path = GltfExtensionRule(*chosen);
  // The name is probed after the extension rule, since that is the file that would be replaced.
  if (ProbeFile(path).Exists && !dialogs.YesNo("Overwrite existing file?", "Save")) return;
  RunWithProgress(nullptr, "Exporting glTF...", [&](TProgress& progress) {
    // The progress object given to PrepareGltf belonged to the first run; the writing must report
    // to this one.
    prepared->Input.Progress = &progress;
    TGltfExport& glb = *prepared->Export;
    WriteFileSafely(path, glb.Size(), [&](const TByteSink& sink) { glb.Write(sink); });
  });
}

int RunGltfExport(const TCommandLine& line) {
  TGltfExportSteps steps;
  steps.LoadTexture = [](TTextureGL& texture, const std::string& path) { LoadBitmap(texture, path); };
  steps.Png = TexturePng;
  steps.IsMeshName = [](const std::string& path) {
    // Three start-up branches count as a mesh name: the program's own kind, OBJ and glTF.
    const TStartBranch branch = DispatchOnExtension(path);
    return branch == TStartBranch::kMesh || branch == TStartBranch::kObjMesh || branch == TStartBranch::kGltfMesh;
  };
  return RunGltfExport(line, steps);
}
