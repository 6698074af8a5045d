#include "app/platform/BitmapReader.h"

#include <QByteArrayView>
#include <QImage>

#include "files/BmpFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

void LoadBitmap(TTextureGL& texture, const std::string& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const TIoError& e) {
    throw TIoError("Cannot read the bitmap file \"" + path + "\": " + e.what());
  }
  const std::string cannotDecode = "The bitmap file \"" + path + "\" is of a kind that cannot be read";
  switch (CheckBmp(bytes.data(), bytes.size())) {
    case TBmpProblem::kNone: break;
    case TBmpProblem::kNotBmp: throw TFormatError("\"" + path + "\" is not a BMP file");
    case TBmpProblem::kTruncated: throw TFormatError("The bitmap file \"" + path + "\" is truncated");
    case TBmpProblem::kUnsupported: throw TFormatError(cannotDecode);
  }
  QImage decoded;
  const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  if (!decoded.loadFromData(view, "BMP") || decoded.isNull()) throw TFormatError(cannotDecode);
  // ARGB32 is not premultiplied: every pixel keeps its own colour whatever its alpha
  const QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) throw TFormatError(cannotDecode);

  TTextureGL out;
  out.Width = image.width();  // the decoded size: a top-down file declares a negative height
  out.Height = image.height();
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height) * 3);
  uint8_t* to = out.Pixels.data();
  for (int y = 0; y < out.Height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < out.Width; ++x) {
      *to++ = static_cast<uint8_t>(qRed(row[x]));
      *to++ = static_cast<uint8_t>(qGreen(row[x]));
      *to++ = static_cast<uint8_t>(qBlue(row[x]));
    }
  }
  texture = std::move(out);
}
