// Writes the example character: <folder>/Character.MSH (and the same mesh as
// Character.obj with Character.mtl, for the OBJ import), a low-poly humanoid
// 1.8 units high standing on z = 0 and facing +y (the Front view's side), and
// <folder>/Character.bmp, its 256 x 256 texture with skin, hair, shirt,
// trousers and shoes regions.
//
// Usage: make_example <output folder>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTextureSize = 256;

// ---- texture ----------------------------------------------------------------

struct TRgb {
  uint8_t r, g, b;
};

// A rectangle of the texture in pixels, y from the top row down; x1, y1 exclusive.
struct TRegion {
  int x0, y0, x1, y1;
};

// where each material lives in the texture
constexpr TRegion kFace{0, 0, 128, 64};
constexpr TRegion kSkin{128, 0, 160, 64};
constexpr TRegion kHeadSide{160, 0, 192, 64};
constexpr TRegion kHair{192, 0, 256, 64};
constexpr TRegion kShirtFront{0, 64, 128, 160};
constexpr TRegion kShirt{128, 64, 256, 160};
constexpr TRegion kTrousers{0, 160, 192, 240};
constexpr TRegion kBelt{0, 240, 192, 256};
constexpr TRegion kShoes{192, 160, 256, 256};

constexpr TRgb kSkinColour{231, 188, 154};
constexpr TRgb kHairColour{92, 58, 30};
constexpr TRgb kShirtColour{40, 90, 200};
constexpr TRgb kStripeColour{28, 64, 150};
constexpr TRgb kTrousersColour{60, 70, 90};
constexpr TRgb kSeamColour{150, 130, 60};
constexpr TRgb kBeltColour{110, 70, 35};
constexpr TRgb kShoeColour{25, 25, 25};

class TImage {
 public:
  TImage(int width, int height) : width_(width), height_(height), pixels_(width * height) {}
  void Set(int x, int y, TRgb c) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) pixels_[y * width_ + x] = c;
  }
  TRgb Get(int x, int y) const { return pixels_[y * width_ + x]; }
  void Fill(const TRegion& r, TRgb c) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) Set(x, y, c);
  }
  void Ellipse(double cx, double cy, double rx, double ry, TRgb c) {
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry) + 1; ++y)
      for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx) + 1; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1) Set(x, y, c);
      }
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  std::vector<TRgb> pixels_;
};

TImage PaintTexture() {
  TImage img(kTextureSize, kTextureSize);
  // face: hair line at the top, eyes, brows, nose and mouth; the picture's left
  // is the character's right, as a viewer facing it sees it
  img.Fill(kFace, kSkinColour);
  img.Fill({kFace.x0, kFace.y0, kFace.x1, kFace.y0 + 12}, kHairColour);
  const TRgb white{250, 250, 250}, iris{40, 110, 60}, brow{70, 45, 25}, lips{190, 60, 60};
  for (int side = 0; side < 2; ++side) {
    const double ex = side == 0 ? 40 : 88;
    img.Ellipse(ex, 28, 11, 5, white);
    img.Ellipse(ex, 28, 4, 4, iris);
    img.Fill({static_cast<int>(ex) - 11, 18, static_cast<int>(ex) + 11, 21}, brow);
  }
  img.Fill({61, 30, 67, 42}, {210, 160, 130});
  img.Ellipse(64, 51, 16, 4, lips);
  // plain skin; the head's sides with hair above an ear
  img.Fill(kSkin, kSkinColour);
  img.Fill(kHeadSide, kSkinColour);
  img.Fill({kHeadSide.x0, kHeadSide.y0, kHeadSide.x1, kHeadSide.y0 + 20}, kHairColour);
  img.Ellipse((kHeadSide.x0 + kHeadSide.x1) / 2.0, 32, 5, 9, {214, 165, 132});
  img.Fill(kHair, kHairColour);
  for (int y = kHair.y0; y < kHair.y1; y += 4)
    img.Fill({kHair.x0, y, kHair.x1, y + 1}, {72, 44, 22});
  // shirt: stripes across, and a white badge on the front's left chest
  img.Fill(kShirtFront, kShirtColour);
  img.Fill(kShirt, kShirtColour);
  for (int y = kShirt.y0 + 8; y < kShirt.y1; y += 16) {
    img.Fill({kShirt.x0, y, kShirt.x1, y + 4}, kStripeColour);
    img.Fill({kShirtFront.x0, y, kShirtFront.x1, y + 4}, kStripeColour);
  }
  img.Fill({kShirtFront.x0 + 48, kShirtFront.y0, kShirtFront.x0 + 80, kShirtFront.y0 + 10},
           kSkinColour);  // the collar's opening
  img.Fill({kShirtFront.x0 + 82, kShirtFront.y0 + 24, kShirtFront.x0 + 102, kShirtFront.y0 + 40},
           white);
  // trousers with a seam down the middle of each leg's strip, a belt, shoes
  img.Fill(kTrousers, kTrousersColour);
  for (int x = kTrousers.x0 + 24; x < kTrousers.x1; x += 48)
    img.Fill({x, kTrousers.y0, x + 2, kTrousers.y1}, kSeamColour);
  img.Fill(kBelt, kBeltColour);
  img.Fill({88, kBelt.y0 + 3, 104, kBelt.y1 - 3}, {200, 180, 60});  // buckle
  img.Fill(kShoes, kShoeColour);
  img.Fill({kShoes.x0, kShoes.y1 - 12, kShoes.x1, kShoes.y1}, {90, 90, 90});  // soles
  return img;
}

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A 24-bit uncompressed BMP: file header, 40-byte info header, rows from the
// bottom row up, blue-green-red, each row padded to 4 bytes.
std::string BmpBytes(const TImage& img) {
  const uint32_t rowBytes = (static_cast<uint32_t>(img.Width()) * 3 + 3) / 4 * 4;
  const uint32_t imageBytes = rowBytes * img.Height();
  std::string out;
  out += "BM";
  Put32(out, 14 + 40 + imageBytes);
  Put32(out, 0);
  Put32(out, 14 + 40);
  Put32(out, 40);
  Put32(out, img.Width());
  Put32(out, img.Height());
  Put16(out, 1);   // planes
  Put16(out, 24);  // bits per pixel
  Put32(out, 0);   // no compression
  Put32(out, imageBytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = img.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < img.Width(); ++x) {
      const TRgb c = img.Get(x, y);
      out += static_cast<char>(c.b);
      out += static_cast<char>(c.g);
      out += static_cast<char>(c.r);
    }
    out.append(rowBytes - img.Width() * 3, '\0');
  }
  return out;
}

// ---- mesh -------------------------------------------------------------------

struct TPoint {
  double x, y, z;
};
TPoint operator+(TPoint a, TPoint b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TPoint operator*(TPoint a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Texture coordinates of a region, inset by two texels so that linear
// filtering never reaches the neighbouring region. v = 0 is the bitmap's
// bottom row.
struct TUvRect {
  double u0, v0, u1, v1;
};
TUvRect Uv(const TRegion& r) {
  constexpr double n = kTextureSize;
  return {(r.x0 + 2) / n, 1 - (r.y1 - 2) / n, (r.x1 - 2) / n, 1 - (r.y0 + 2) / n};
}

class TMeshBuilder {
 public:
  // Shares a position (or a texture coordinate) between the triangles that
  // meet there, so the mesh is closed where its parts are.
  int Vertex(TPoint p) { return Index(vertexIds_, vertices_, p); }
  int TexVertex(double u, double v) { return Index(texIds_, texVertices_, {u, v, 0}); }
  void Triangle(int a, int b, int c, int ta, int tb, int tc) {
    faces_.push_back({a, b, c});
    texFaces_.push_back({ta, tb, tc});
  }

  // A grid of nx by ny quads from `corner`, spanning `right` and `up`, seen from
  // outside when right x up points towards the viewer.
  void Quad(TPoint corner, TPoint right, TPoint up, int nx, int ny, TUvRect uv) {
    std::vector<int> v, t;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double s = static_cast<double>(i) / nx, r = static_cast<double>(j) / ny;
        v.push_back(Vertex(corner + right * s + up * r));
        t.push_back(TexVertex(uv.u0 + (uv.u1 - uv.u0) * s, uv.v0 + (uv.v1 - uv.v0) * r));
      }
    GridTriangles(v, t, nx, ny);
  }

  // An axis-aligned box from lo to hi; each side gets its own region.
  struct TBoxSides {
    TUvRect front, back, left, right, top, bottom;
  };
  void Box(TPoint lo, TPoint hi, int n, const TBoxSides& uv) {
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    // front faces +y: the viewer's right is -x
    Quad({hi.x, hi.y, lo.z}, {-dx, 0, 0}, {0, 0, dz}, n, n, uv.front);
    Quad({lo.x, lo.y, lo.z}, {dx, 0, 0}, {0, 0, dz}, n, n, uv.back);
    // the character's left side is -x
    Quad({lo.x, hi.y, lo.z}, {0, -dy, 0}, {0, 0, dz}, n, n, uv.left);
    Quad({hi.x, lo.y, lo.z}, {0, dy, 0}, {0, 0, dz}, n, n, uv.right);
    Quad({lo.x, lo.y, hi.z}, {dx, 0, 0}, {0, dy, 0}, n, n, uv.top);
    Quad({hi.x, lo.y, lo.z}, {-dx, 0, 0}, {0, dy, 0}, n, n, uv.bottom);
  }
  void Box(TPoint lo, TPoint hi, int n, TUvRect all) { Box(lo, hi, n, {all, all, all, all, all, all}); }

  // A vertical cylinder (a limb) with closed ends; the texture wraps once
  // around it with its seam at the back (-y).
  void Cylinder(double cx, double cy, double z0, double z1, double radius, int segments,
                int rings, TUvRect side, TUvRect ends) {
    std::vector<int> v, t;
    for (int j = 0; j <= rings; ++j)
      for (int i = 0; i <= segments; ++i) {
        const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / segments;
        const double z = z0 + (z1 - z0) * j / rings;
        v.push_back(Vertex({cx + radius * std::cos(a), cy + radius * std::sin(a), z}));
        t.push_back(TexVertex(side.u0 + (side.u1 - side.u0) * i / segments,
                              side.v0 + (side.v1 - side.v0) * j / rings));
      }
    GridTriangles(v, t, segments, rings);
    for (int end = 0; end < 2; ++end) {
      const double z = end == 0 ? z0 : z1;
      const double cu = (ends.u0 + ends.u1) / 2, cv = (ends.v0 + ends.v1) / 2;
      const double ru = (ends.u1 - ends.u0) / 2, rv = (ends.v1 - ends.v0) / 2;
      const int centre = Vertex({cx, cy, z});
      const int centreTex = TexVertex(cu, cv);
      for (int i = 0; i < segments; ++i) {
        int corner[2], tex[2];
        for (int k = 0; k < 2; ++k) {
          const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * (i + k) / segments;
          corner[k] = Vertex({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
          tex[k] = TexVertex(cu + ru * std::cos(a), cv + rv * std::sin(a));
        }
        // the top end faces up, the bottom end down
        if (end == 1) Triangle(centre, corner[0], corner[1], centreTex, tex[0], tex[1]);
        else Triangle(centre, corner[1], corner[0], centreTex, tex[1], tex[0]);
      }
    }
  }

  std::string MshText() const {
    std::string out;
    AppendInts(out, {static_cast<long>(vertices_.size()), static_cast<long>(faces_.size()),
                     static_cast<long>(texVertices_.size())});
    for (const TPoint& p : vertices_) AppendReals(out, p);
    for (const auto& f : faces_) AppendInts(out, {f[0] + 1L, f[1] + 1L, f[2] + 1L});
    for (const TPoint& p : texVertices_) AppendReals(out, p);
    for (const auto& f : texFaces_) AppendInts(out, {f[0] + 1L, f[1] + 1L, f[2] + 1L});
    return out;
  }

  // The same mesh as a Wavefront OBJ file with its material library, for the
  // modeller's OBJ import: positions, texture coordinates (u, v) and triangles in
  // the same order, 1-based, the texture named by the material. The positions
  // are y-up, as modelling programs write OBJ: file (x, y, z) = mesh (x, z, -y).
  std::string ObjText(const std::string& mtlName) const {
    std::string out = "# MarloModel's example character\r\nmtllib " + mtlName + "\r\nusemtl skin\r\n";
    for (const TPoint& p : vertices_) {
      out += "v ";
      AppendReals(out, {p.x, p.z, -p.y});
    }
    for (const TPoint& p : texVertices_) {
      out += "vt ";
      AppendReals(out, {p.x, p.y, 0});
    }
    for (size_t i = 0; i < faces_.size(); ++i) {
      out += "f";
      for (int k = 0; k < 3; ++k) {
        char buf[48];
        char* end = std::to_chars(buf, buf + 24, faces_[i][k] + 1L).ptr;
        *end++ = '/';
        end = std::to_chars(end, buf + sizeof buf, texFaces_[i][k] + 1L).ptr;
        out += ' ';
        out.append(buf, end);
      }
      out += "\r\n";
    }
    return out;
  }

  size_t FaceCount() const { return faces_.size(); }
  size_t VertexCount() const { return vertices_.size(); }
  size_t TexVertexCount() const { return texVertices_.size(); }

 private:
  using TKey = std::tuple<long long, long long, long long>;

  // positions are rounded to the 32-bit floats that the file will hold
  static TPoint Stored(TPoint p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  }
  static int Index(std::map<TKey, int>& ids, std::vector<TPoint>& table, TPoint p) {
    p = Stored(p);
    const TKey key{std::llround(p.x * 1e5), std::llround(p.y * 1e5), std::llround(p.z * 1e5)};
    const auto [it, added] = ids.try_emplace(key, static_cast<int>(table.size()));
    if (added) table.push_back(p);
    return it->second;
  }

  void GridTriangles(const std::vector<int>& v, const std::vector<int>& t, int nx, int ny) {
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
        Triangle(v[a], v[b], v[c], t[a], t[b], t[c]);
        Triangle(v[a], v[c], v[d], t[a], t[c], t[d]);
      }
  }

  static void AppendNumber(std::string& out, double value) {
    char buf[32];
    // shortest text that reads back as the same 32-bit float, with a point
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value));
    out.append(buf, r.ptr);
  }
  static void AppendReals(std::string& out, TPoint p) {
    AppendNumber(out, p.x == 0 ? 0.0 : p.x);
    out += ' ';
    AppendNumber(out, p.y == 0 ? 0.0 : p.y);
    out += ' ';
    AppendNumber(out, p.z == 0 ? 0.0 : p.z);
    out += "\r\n";
  }
  static void AppendInts(std::string& out, std::initializer_list<long> values) {
    bool first = true;
    for (long v : values) {
      if (!first) out += ' ';
      first = false;
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, v);
      out.append(buf, r.ptr);
    }
    out += "\r\n";
  }

  std::map<TKey, int> vertexIds_, texIds_;
  std::vector<TPoint> vertices_, texVertices_;
  std::vector<std::array<int, 3>> faces_, texFaces_;
};

TMeshBuilder BuildCharacter() {
  TMeshBuilder m;
  const TUvRect skin = Uv(kSkin), hair = Uv(kHair), face = Uv(kFace), headSide = Uv(kHeadSide);
  const TUvRect shirt = Uv(kShirt), shirtFront = Uv(kShirtFront);
  const TUvRect trousers = Uv(kTrousers), belt = Uv(kBelt), shoes = Uv(kShoes);
  constexpr int kSegments = 12;

  for (int side = -1; side <= 1; side += 2) {
    const double x = 0.1 * side;
    // shoe pointing forwards, leg, and the arm hanging beside the body
    m.Box({x - 0.065, -0.07, 0}, {x + 0.065, 0.16, 0.08}, 2, shoes);
    m.Cylinder(x, 0, 0.08, 0.86, 0.07, kSegments, 8, trousers, trousers);
    const double ax = 0.275 * side;
    m.Cylinder(ax, 0, 1.12, 1.44, 0.055, kSegments, 4, shirt, shirt);  // sleeve
    m.Cylinder(ax, 0, 0.86, 1.12, 0.045, kSegments, 4, skin, skin);    // forearm
    m.Box({ax - 0.03, -0.045, 0.72}, {ax + 0.03, 0.045, 0.86}, 2, skin);  // hand
  }
  // hips with the belt round the top, torso with the shirt front, neck, head
  m.Box({-0.19, -0.1, 0.82}, {0.19, 0.1, 0.91}, 3, trousers);
  m.Box({-0.195, -0.105, 0.91}, {0.195, 0.105, 0.96}, 3, belt);
  m.Box({-0.21, -0.11, 0.96}, {0.21, 0.11, 1.46}, 4, {shirtFront, shirt, shirt, shirt, shirt, shirt});
  m.Cylinder(0, 0, 1.46, 1.55, 0.05, kSegments, 2, skin, skin);
  m.Box({-0.1, -0.115, 1.55}, {0.1, 0.105, 1.8}, 4, {face, hair, headSide, headSide, hair, skin});
  return m;
}

// ---- output -----------------------------------------------------------------

// Writes a temporary file beside the target, syncs it and renames it over the
// target, so a failed run leaves the previous file as it was.
void SaveFile(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error(temp + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error(path + ": " + std::strerror(err));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_example <output folder>\n", stderr);
    return 2;
  }
  try {
    const std::string folder = argv[1];
    const TMeshBuilder mesh = BuildCharacter();
    SaveFile(folder + "/Character.MSH", mesh.MshText());
    SaveFile(folder + "/Character.bmp", BmpBytes(PaintTexture()));
    SaveFile(folder + "/Character.obj", mesh.ObjText("Character.mtl"));
    SaveFile(folder + "/Character.mtl", "newmtl skin\r\nmap_Kd Character.bmp\r\n");
    std::fprintf(stderr, "Character.MSH: %zu vertices, %zu triangles, %zu texture vertices\n",
                 mesh.VertexCount(), mesh.FaceCount(), mesh.TexVertexCount());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_example: %s\n", e.what());
    return 1;
  }
  return 0;
}
