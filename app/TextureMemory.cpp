/*
 * Stores pairs of model and texture paths as an INI array, ordered from the oldest choice to the
 * newest. Each call opens the settings anew and reads the whole array; remembering then rewrites
 * it. The model path is normalised the same way on both sides, so a plain text comparison finds
 * the entry.
 */
#include "app/TextureMemory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <utility>
#include <vector>

namespace {

constexpr const char* kGroup = "Textures";

QString AbsolutePath(const std::string& path) {
  // Works on the text alone: in /a/b, "../m.rig" becomes /a/m.rig. Symbolic links are not
  // resolved, so a file reached by two names has two entries.
  return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath());
}

struct TEntry {
  QString Model;
  QString Texture;
};

// oldest first
std::vector<TEntry> ReadEntries(QSettings& settings) {
  std::vector<TEntry> entries;
  const int size = settings.beginReadArray(kGroup);
  for (int i = 0; i < size; ++i) {
    settings.setArrayIndex(i);
    TEntry e{settings.value("Model").toString(), settings.value("Texture").toString()};
    if (!e.Model.isEmpty() && !e.Texture.isEmpty()) entries.push_back(std::move(e));
  }
  settings.endArray();
  return entries;
}

}  // namespace

TTextureMemory::TTextureMemory(std::string iniFile) : iniFile_(std::move(iniFile)) {}

std::string TTextureMemory::Remembered(const std::string& modelPath) const {
  QSettings settings(QString::fromStdString(iniFile_), QSettings::IniFormat);
  const QString model = AbsolutePath(modelPath);
  const std::vector<TEntry> entries = ReadEntries(settings);
  // From the newest back, so the later choice wins should the file hold a model twice.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e)
    if (e->Model == model) return e->Texture.toStdString();
  return {};
}

void TTextureMemory::Remember(const std::string& modelPath, const std::string& texturePath) {
  QSettings settings(QString::fromStdString(iniFile_), QSettings::IniFormat);
  const QString model = AbsolutePath(modelPath);
  std::vector<TEntry> entries = ReadEntries(settings);
  // Erasing before appending moves a model chosen again to the newest end and leaves no duplicate.
  std::erase_if(entries, [&](const TEntry& e) { return e.Model == model; });
  entries.push_back({model, AbsolutePath(texturePath)});
  if (entries.size() > size_t(kTextureMemoryEntries))
    entries.erase(entries.begin(), entries.end() - kTextureMemoryEntries);
  // The old group goes first, or a shorter array would leave higher-numbered entries behind in the
  // file.
  settings.remove(kGroup);
  settings.beginWriteArray(kGroup, int(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    settings.setArrayIndex(int(i));
    settings.setValue("Model", entries[i].Model);
    settings.setValue("Texture", entries[i].Texture);
  }
  settings.endArray();
}

std::string DefaultTextureMemoryFile() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          "/MarloModel/Textures.ini")
      .toStdString();
}

bool IsTextureFile(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isFile(); }
