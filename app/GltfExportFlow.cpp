#include "app/GltfExportFlow.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "files/CommandLine.h"
#include "app/ProgressRun.h"
#include "app/platform/BitmapReader.h"
#include "files/CellFile.h"
#include "files/GltfExport.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "modeller/StartUp.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"
#include "rig/Pose.h"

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
                                double pieceDegrees, const std::string& tooLargeAdvice, TProgress* progress) {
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
  input.Progress = progress;
  return ExportGltf(input);
}

void ExportGltfFile(Dialogs& dialogs, const TAnimData& anim, const TTextureGL& texture) {
  std::vector<uint8_t> bytes;
  RunWithProgress(nullptr, "Exporting glTF...", [&](TProgress& progress) {
    bytes = EncodeGltf(anim, texture, false, kGltfPieceDegrees, kGltfMenuAdvice, &progress);
  });
  const std::optional<std::string> chosen = dialogs.SaveFile(kGltfFilter);
  if (!chosen) return;
  const std::string path = GltfExtensionRule(*chosen);
  if (ProbeFile(path).Exists && !dialogs.YesNo("Overwrite existing file?", "Save")) return;
  WriteFileSafely(path, bytes);
}

namespace {

bool EndsWithFolded(const std::string& path, const char* ending) {
  const std::string_view end(ending);
  if (path.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const char c = path[path.size() - end.size() + i];
    if (char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

// Why the model file is refused when it does not read as the kind its name says.
std::string NotAModelText(const std::string& path) {
  if (EndsWithFolded(path, "sks")) return kWrongSksFile;
  if (EndsWithFolded(path, "rig")) return kWrongRigFile;
  const TStartBranch branch = DispatchOnExtension(path);
  const bool mesh = branch == TStartBranch::kMesh || branch == TStartBranch::kObjMesh ||
                    branch == TStartBranch::kGltfMesh;
  return std::string("a skeleton (sks) or model (RIG) file is needed") +
         (mesh ? ", not a mesh: the modeller makes one from it" : "");
}

}  // namespace

int RunGltfExport(const TCommandLine& line) {
  // Each message names the file it is about; the texture's messages name it already.
  const std::string* about = &line.ExportModel;
  try {
    TAnimData anim;
    const std::vector<uint8_t> model = ReadWholeFile(line.ExportModel);
    const bool skeleton = EndsWithFolded(line.ExportModel, "sks");
    if (!(skeleton ? ParseSkinnedSkeleton(model, anim) : ParseModelFile(model, anim)))
      throw TFormatError(NotAModelText(line.ExportModel));
    about = nullptr;
    TTextureGL texture;
    LoadBitmap(texture, line.ExportTexture);
    about = &line.ExportModel;
    const std::vector<uint8_t> gltf =
        EncodeGltf(anim, texture, line.Flat, line.PieceDegrees, TGltfExportInput{}.TooLargeAdvice);
    about = &line.ExportOutput;
    WriteFileSafely(line.ExportOutput, gltf);
    if (line.Flat) std::fputs("Written in the flat form: it plays the pose approximately.\n", stdout);
    return kExitOk;
  } catch (const std::exception& error) {
    if (about) std::fprintf(stderr, "MarloModel: %s: %s\n", about->c_str(), error.what());
    else std::fprintf(stderr, "MarloModel: %s\n", error.what());
    return kExitFailed;
  }
}
