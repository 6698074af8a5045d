/*
 * Picks the texture to offer for an imported mesh and, when the material names none, writes the
 * image the mesh carries to disk beside it.
 */
#include "modeller/EmbeddedTexture.h"

#include <filesystem>
#include <vector>

#include "files/CellFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "platform/SafeWrite.h"

namespace {

// A file that cannot be read counts as different, so the question is still asked.
bool HoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  try {
    return ReadWholeFile(path) == bytes;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string OfferedTexture(Dialogs& dialogs, const std::string& meshPath, const TImportedMesh& imported) {
  if (!imported.TextureName.empty() || imported.EmbeddedTexture.empty()) return imported.TextureName;
  const std::filesystem::path mesh(meshPath);
  // The stem drops just the last ending: Hero.v2.glb with the ending png gives Hero.v2.png.
  const std::string path = (mesh.parent_path() / mesh.stem()).string() + "." + imported.EmbeddedTextureEnding;
  if (ProbeFile(path).Exists) {
    // the same image, written by an earlier import, needs no question
    if (HoldsBytes(path, imported.EmbeddedTexture)) return path;
    if (!dialogs.YesNo("Overwrite existing file?", "Save")) return path;
  }
  return RunCommand(dialogs, [&] { WriteFileSafely(path, imported.EmbeddedTexture); }) ? path : "";
}
