#include "app/GltfExportFlow.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <exception>
#include <optional>

#include "animate/Pose.h"
#include "app/CommandLine.h"
#include "app/platform/BitmapReader.h"
#include "files/CellFile.h"
#include "files/GltfExport.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"

std::vector<uint8_t> TexturePng(const TTextureGL& texture) {
  if (texture.Width <= 0 || texture.Height <= 0 ||
      texture.Pixels.size() != size_t(texture.Width) * size_t(texture.Height) * 3)
    return {};
  const QImage image(texture.Pixels.data(), texture.Width, texture.Height, texture.Width * 3,
                     QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw TIoError("The texture could not be encoded as PNG");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> EncodeGltf(const TAnimData& anim, const TTextureGL& texture, bool flat,
                                double pieceDegrees, const std::string& tooLargeAdvice) {
  if (!anim.SkinnedModel) throw TFormatError("There is no model to export.");
  const std::vector<uint16_t> order = PoseOrder(*anim.SkinnedModel);
  const std::vector<uint8_t> png = TexturePng(texture);
  TGltfExportInput input;
  input.Anim = &anim;
  input.Order = order;
  input.Png = png;
  input.Flat = flat;
  input.PieceDegrees = pieceDegrees;
  input.TooLargeAdvice = tooLargeAdvice;
  return ExportGltf(input);
}

void ExportGltfFile(Dialogs& dialogs, const TAnimData& anim, const TTextureGL& texture) {
  const std::vector<uint8_t> bytes = EncodeGltf(anim, texture);
  const std::optional<std::string> chosen = dialogs.SaveFile(kGltfFilter);
  if (!chosen) return;
  const std::string path = GltfExtensionRule(*chosen);
  if (ProbeFile(path).Exists && !dialogs.YesNo("Overwrite existing file?", "Save")) return;
  WriteFileSafely(path, bytes);
}

namespace {

bool EndsWithSks(const std::string& path) {
  if (path.size() < 3) return false;
  std::string end = path.substr(path.size() - 3);
  for (char& c : end) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == "sks";
}

}  // namespace

int RunGltfExport(const TCommandLine& line) {
  try {
    TAnimData anim;
    const std::vector<uint8_t> model = ReadWholeFile(line.ExportModel);
    const bool skeleton = EndsWithSks(line.ExportModel);
    if (!(skeleton ? ParseSkinnedSkeleton(model, anim) : ParseModelFile(model, anim)))
      throw TFormatError(skeleton ? kWrongSksFile : kWrongRigFile);
    TTextureGL texture;
    LoadBitmap(texture, line.ExportTexture);
    WriteFileSafely(line.ExportOutput,
                    EncodeGltf(anim, texture, line.Flat, line.PieceDegrees, TGltfExportInput{}.TooLargeAdvice));
    if (line.Flat) std::fputs("Written in the flat form: it plays the pose approximately.\n", stdout);
    return kExitOk;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MarloModel: %s\n", error.what());
    return kExitFailed;
  }
}
