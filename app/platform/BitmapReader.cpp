#include "app/platform/BitmapReader.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <cstdlib>

#include "files/BmpFile.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

const char* OtherImageFormat(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix == "png") return "PNG";
  if (suffix == "jpg" || suffix == "jpeg") return "JPEG";
  if (suffix == "tga") return "TGA";
  return nullptr;
}

void LoadBitmap(TTextureGL& texture, const std::string& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const TIoError& e) {
    throw TIoError("Cannot read the bitmap file \"" + path + "\": " + e.what());
  }
  const std::string cannotDecode = "The bitmap file \"" + path + "\" is of a kind that cannot be read";
  const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  // Qt refuses to decode an image past its allocation limit and says only that it
  // failed: the size the header declares is told instead
  {
    QByteArray data = QByteArray::fromRawData(view.data(), view.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const char* format = OtherImageFormat(path);
    QImageReader reader(&buffer, format ? format : "BMP");
    const QSize size = reader.size();  // a top-down BMP declares a negative height
    const int64_t width = std::abs(int64_t(size.width())), height = std::abs(int64_t(size.height()));
    const int64_t limitMb = QImageReader::allocationLimit();
    if (size.isValid() && limitMb > 0 && width * height * 4 > limitMb * 1024 * 1024)
      throw TFormatError("The image is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, larger than a texture may be (" + std::to_string(limitMb) +
                         " MB of pixels): \"" + path + "\"");
  }
  QImage decoded;
  // PNG, JPEG and TGA images by their names' endings, decoded by Qt as they are;
  // everything else must be a BMP file that holds what its header declares
  if (const char* format = OtherImageFormat(path)) {
    if (!decoded.loadFromData(view, format) || decoded.isNull())
      throw TFormatError("The image file \"" + path + "\" cannot be read as " + format);
  } else {
    switch (CheckBmp(bytes.data(), bytes.size())) {
      case TBmpProblem::kNone: break;
      case TBmpProblem::kNotBmp: throw TFormatError("\"" + path + "\" is not a BMP file");
      case TBmpProblem::kTruncated: throw TFormatError("The bitmap file \"" + path + "\" is truncated");
      case TBmpProblem::kUnsupported: throw TFormatError(cannotDecode);
    }
    if (!decoded.loadFromData(view, "BMP") || decoded.isNull()) throw TFormatError(cannotDecode);
  }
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
