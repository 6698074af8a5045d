#pragma once
#include <string>

#include "views/TextureGL.h"

// Reads a BMP file into texture: Width and Height of the decoded image, Pixels
// from the top row down as red, green, blue (an alpha channel is dropped, the
// colours under it kept). A file that cannot be read throws TIoError, one that
// is not a BMP, is truncated or cannot be decoded throws TFormatError; both name
// the file, and texture is left as it was.
void LoadBitmap(TTextureGL& texture, const std::string& path);
