#include "views/TextureGL.h"

#include <GL/gl.h>

#include <cstring>
#include <string_view>

namespace {

bool Consistent(const TTextureGL& image) {
  return image.Width > 0 && image.Height > 0 &&
         image.Pixels.size() == static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3;
}

bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

bool HasExtension(const char* extensions, std::string_view name) {
  if (extensions == nullptr) return false;
  std::string_view all(extensions);
  for (size_t at = all.find(name); at != std::string_view::npos; at = all.find(name, at + 1)) {
    bool startsWord = at == 0 || all[at - 1] == ' ';
    size_t end = at + name.size();
    bool endsWord = end == all.size() || all[end] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

int32_t NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  // sides above 2^30 have no power of two in 32 bits; such images never load
  while (p < n && p < (int32_t{1} << 30)) p <<= 1;
  return p;
}

TTextureGL NextPowerOfTwoImage(const TTextureGL& image) {
  if (!Consistent(image) || (IsPowerOfTwo(image.Width) && IsPowerOfTwo(image.Height))) return image;
  TTextureGL out;
  out.Width = NextPowerOfTwo(image.Width);
  out.Height = NextPowerOfTwo(image.Height);
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height) * 3);
  std::vector<size_t> sourceColumn(static_cast<size_t>(out.Width));
  for (int32_t x = 0; x < out.Width; ++x)
    sourceColumn[x] = static_cast<size_t>((int64_t{2} * x + 1) * image.Width / (int64_t{2} * out.Width));
  for (int32_t y = 0; y < out.Height; ++y) {
    auto sy = static_cast<size_t>((int64_t{2} * y + 1) * image.Height / (int64_t{2} * out.Height));
    const uint8_t* from = &image.Pixels[sy * static_cast<size_t>(image.Width) * 3];
    uint8_t* to = &out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(out.Width) * 3];
    for (int32_t x = 0; x < out.Width; ++x) std::memcpy(to + size_t(x) * 3, from + sourceColumn[x] * 3, 3);
  }
  return out;
}

bool NeedsPowerOfTwo(const char* version, const char* extensions) {
  int major = 0;
  for (const char* c = version; c != nullptr && *c >= '0' && *c <= '9'; ++c) major = major * 10 + (*c - '0');
  if (major >= 2) return false;
  return !HasExtension(extensions, "GL_ARB_texture_non_power_of_two");
}

void TTextureGL::Apply() const {
  // without a current context glGetString gives null and every other call would be lost
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  if (Consistent(*this)) {
    TTextureGL scaled;
    const TTextureGL* image = this;
    if (!IsPowerOfTwo(Width) || !IsPowerOfTwo(Height)) {
      // GL_EXTENSIONS is only asked of a context older than 2.0, which always answers it
      const char* extensions = nullptr;
      if (NeedsPowerOfTwo(version, nullptr))
        extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
      if (NeedsPowerOfTwo(version, extensions)) {
        scaled = NextPowerOfTwoImage(*this);
        image = &scaled;
      }
    }
    // Pixels has no row padding; the default alignment of 4 would read rows whose
    // length is not a multiple of four bytes skewed and past the end of the buffer
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->Width, image->Height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 image->Pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glEnable(GL_TEXTURE_2D);
}

void TTextureGL::Disable() const {
  if (glGetString(GL_VERSION) == nullptr) return;
  glDisable(GL_TEXTURE_2D);
}
