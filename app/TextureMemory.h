#pragma once
#include <string>

// The texture chosen for each model file, kept between runs in a small INI file:
// the model file's absolute path to the texture's absolute path. The file keeps
// the latest kTextureMemoryEntries models; choosing for one more drops the model
// chosen for longest ago. Nothing here is ever an error the user sees: a file
// that cannot be read remembers nothing, one that cannot be written forgets.
class TTextureMemory {
 public:
  static constexpr int kTextureMemoryEntries = 200;

  explicit TTextureMemory(std::string iniFile);

  // The texture last chosen for `modelPath`, whether or not it is still there;
  // empty when none is remembered.
  std::string Remembered(const std::string& modelPath) const;
  void Remember(const std::string& modelPath, const std::string& texturePath);

 private:
  std::string iniFile_;
};

// The program's file: "MarloModel/Textures.ini" in the user's configuration folder
// (XDG_CONFIG_HOME, else ~/.config).
std::string DefaultTextureMemoryFile();

// Whether `path` names a file now (a texture that was moved or deleted is not offered).
bool IsTextureFile(const std::string& path);
