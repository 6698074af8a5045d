/*
 * Turns an animation model and a PNG texture into a GLB by three routes: straight into memory, as
 * a prepared export written later, or as a whole command-line run. InputOf feeds all three, and
 * its result refers to the model, the PNG bytes and the order vector without owning them, so they
 * have to outlive the export. The command-line run reads the model, then the texture, and touches
 * the output last; a failure becomes a message and an exit code.
 */
#include "animate/GltfExportRun.h"

#include <cstdio>
#include <exception>
#include <string_view>

#include "files/CellFile.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"
#include "rig/Pose.h"

namespace {

// The export's input; `order` holds the pose order it names.
TGltfExportInput InputOf(const TAnimData& anim, std::span<const uint8_t> png, bool flat, double pieceDegrees,
                         const std::string& tooLargeAdvice, TProgress* progress, std::vector<uint16_t>& order) {
  if (!anim.SkinnedModel) throw TFormatError("There is no model to export.");
  // Filled before input.Order is set from it; changing the caller's vector afterwards could leave
  // the input naming stale data.
  order = PoseOrder(*anim.SkinnedModel);
  TGltfExportInput input;
  input.Anim = &anim;
  input.Order = order;
  input.Png = png;
  input.Flat = flat;
  input.PieceDegrees = pieceDegrees;
  input.TooLargeAdvice = tooLargeAdvice;
  input.Progress = progress;
  return input;
}

}  // namespace

std::vector<uint8_t> EncodeGltfWithPng(const TAnimData& anim, std::span<const uint8_t> png, bool flat,
                                       double pieceDegrees, const std::string& tooLargeAdvice,
                                       TProgress* progress) {
  std::vector<uint16_t> order;
  return ExportGltf(InputOf(anim, png, flat, pieceDegrees, tooLargeAdvice, progress, order));
}

std::unique_ptr<TPreparedGltf> PrepareGltf(const TAnimData& anim, std::vector<uint8_t> png, bool flat,
                                           double pieceDegrees, const std::string& tooLargeAdvice,
                                           TProgress* progress) {
  auto prepared = std::make_unique<TPreparedGltf>();
  // The bytes move into the heap object before Input is made, so Input refers to storage kept
  // together with Export. The model stays the caller's: Input holds a pointer to it, so it must
  // live until the export is written.
  prepared->Png = std::move(png);
  prepared->Input = InputOf(anim, prepared->Png, flat, pieceDegrees, tooLargeAdvice, progress, prepared->Order);
  prepared->Export = std::make_unique<TGltfExport>(prepared->Input);
  return prepared;
}

namespace {

bool EndsWithFolded(const std::string& path, const char* ending) {
  const std::string_view end(ending);
  if (path.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const char c = path[path.size() - end.size() + i];
    // Folds ASCII capitals in the path alone, so `ending` must be given in lower case: "A.SKS"
    // matches "sks".
    if (char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

// Why the model file is refused when it does not read as the kind its name says.
std::string NotAModelText(const std::string& path, const TGltfExportSteps& steps) {
  if (EndsWithFolded(path, "sks")) return kWrongSksFile;
  if (EndsWithFolded(path, "rig")) return kWrongRigFile;
  return std::string("a skeleton (sks) or model (RIG) file is needed") +
         (steps.IsMeshName(path) ? ", not a mesh: the modeller makes one from it" : "");
}

}  // namespace

int RunGltfExport(const TCommandLine& line, const TGltfExportSteps& steps) {
  // Each message names the file it is about; the texture's messages name it already.
  const std::string* about = &line.ExportModel;
  try {
    TAnimData anim;
    const std::vector<uint8_t> model = ReadWholeFile(line.ExportModel);
    const bool skeleton = EndsWithFolded(line.ExportModel, "sks");
    if (!(skeleton ? ParseSkinnedSkeleton(model, anim) : ParseModelFile(model, anim)))
      throw TFormatError(NotAModelText(line.ExportModel, steps));
    about = nullptr;
    TTextureGL texture;
    steps.LoadTexture(texture, line.ExportTexture);
    about = &line.ExportModel;
    const std::vector<uint8_t> png = steps.Png(texture);
    std::vector<uint16_t> order;
    // The advice comes from a default-made input, since kGltfMenuAdvice speaks to users of the
    // menu; the null means no progress object.
    const TGltfExportInput input =
        InputOf(anim, png, line.Flat, line.PieceDegrees, TGltfExportInput{}.TooLargeAdvice, nullptr, order);
    // every refusal of the model comes before the file is touched; the samples are
    // written to it as they are made
    TGltfExport glb(input);
    // From here a failure concerns the output path, as the model has already been accepted.
    about = &line.ExportOutput;
    WriteFileSafely(line.ExportOutput, glb.Size(), [&](const TByteSink& sink) { glb.Write(sink); });
    if (line.Flat) std::fputs("Written in the flat form: it plays the pose approximately.\n", stdout);
    return kExitOk;
  } catch (const std::exception& error) {
    if (about) std::fprintf(stderr, "MarloModel: %s: %s\n", about->c_str(), error.what());
    else std::fprintf(stderr, "MarloModel: %s\n", error.what());
    return kExitFailed;
  }
}
