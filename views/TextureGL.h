#pragma once
#include <cstdint>
#include <vector>

// A bitmap held for OpenGL. Pixels has Width * Height * 3 bytes: the rows from
// the top row of the bitmap down, each row right after the previous one (no
// padding), each pixel red, green, blue. Since OpenGL takes the first row as
// t = 0, t = 0 is the top row of the bitmap. The ui layer's LoadBitmap fills it.
class TTextureGL {
 public:
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;

  // Hands the image to the current context as its default 2D texture (no
  // texture object is made): linear filters, decal mode, texturing enabled.
  // Without a current context it does nothing. A context without non-power-of-two
  // textures gets a copy scaled up to the next powers of two.
  void Apply() const;
  // Disables 2D texturing in the current context.
  void Disable() const;
};

// The smallest power of two that is at least n (1 for n <= 1).
int32_t NextPowerOfTwo(int32_t n);

// The image scaled to the next powers of two in both directions by taking, for
// every new pixel, the old pixel under its centre, so every colour stays one of
// the image's own. An image whose sides are powers of two (or an empty or
// inconsistent one) comes back unchanged.
TTextureGL NextPowerOfTwoImage(const TTextureGL& image);

// Whether a context must be given power-of-two textures: true unless it is
// OpenGL 2.0 or newer or lists GL_ARB_texture_non_power_of_two. The arguments
// are the context's GL_VERSION and GL_EXTENSIONS strings (extensions may be null).
bool NeedsPowerOfTwo(const char* version, const char* extensions);
