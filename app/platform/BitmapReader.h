#pragma once
#include <string>

#include "views/TextureGL.h"

// The Qt image format of a PNG, JPEG or TGA file by its name's ending (any case),
// nullptr for every other name, which is read as a BMP file.
const char* OtherImageFormat(const std::string& path);

// Reads a BMP file (or a PNG, JPEG or TGA image, by its name) into texture: Width and Height of the decoded image, Pixels
// from the top row down as red, green, blue (an alpha channel is dropped, the
// colours under it kept). A file that cannot be read throws TIoError, one that
// is not a BMP, is truncated or cannot be decoded throws TFormatError; both name
// the file, and texture is left as it was.
void LoadBitmap(TTextureGL& texture, const std::string& path);
