#include "files/ObjFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "files/NumberGrammar.h"
#include "files/PolygonCut.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

// tinyobjloader's code lives in this one file; nothing else includes its header
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace {

constexpr int64_t kLimit = TMesh::kMaxMeshCount;

// ---- the text the library is given ----
//
// The library reads numbers with a parser of its own, which is not correctly
// rounded and whose exponent overflows on 1e2147483648, and takes "nan" and
// "1,5" for numbers. So it never sees one: every line is checked here first,
// the coordinates are read by the program's own grammar, and the library gets
// only the lines the import uses, with placeholders where the numbers were.

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines as the library splits them: at LF, CR LF or a lone CR.
template <class F>
void ForEachLine(std::string_view text, F&& onLine) {
  int64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    onLine(++number, text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// The keyword of a line as the library tells it: the first word, when a blank
// follows it ("v" alone is no vertex to the library).
std::string_view Keyword(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  if (end == line.size()) return {};
  return line.substr(start, end - start);
}

// what is quoted of a token in a message
std::string Quoted(std::string_view token) {
  constexpr size_t kShown = 40;
  if (token.size() <= kShown) return "'" + std::string(token) + "'";
  return "'" + std::string(token.substr(0, kShown)) + "...'";
}

[[noreturn]] void RefuseToken(int64_t line, std::string_view token, const char* what) {
  throw TFormatError("Line " + std::to_string(line) + ": " + Quoted(token) + " is not " + what);
}

// The numbers of a v or vt line by the program's grammar, the first `kept` of
// them into `values` (missing ones stay 0). A word starting with '#' ends the
// line's numbers, as a comment.
void ReadCoordinates(int64_t line, const std::vector<std::string_view>& tokens, float* values, size_t kept) {
  for (size_t k = 1; k < tokens.size() && tokens[k].front() != '#'; ++k) {
    const std::optional<float> value = IsRealText(tokens[k]) ? ParseFloatText(tokens[k]) : std::nullopt;
    if (!value) RefuseToken(line, tokens[k], "a number");
    if (k - 1 < kept) values[k - 1] = *value;
  }
}

// an index of a face corner: [+|-] digits, within 32 bits (the library reads
// it with atoi)
bool IsIndexText(std::string_view text) {
  if (text.empty()) return false;
  const size_t digits = text.front() == '+' || text.front() == '-' ? 1 : 0;
  if (digits == text.size()) return false;
  if (!std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  int32_t value = 0;
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// v, v/vt, v//vn or v/vt/vn, where vt and vn may be empty
bool IsCornerText(std::string_view corner) {
  size_t parts = 0;
  size_t start = 0;
  while (true) {
    const size_t slash = std::min(corner.find('/', start), corner.size());
    const std::string_view part = corner.substr(start, slash - start);
    if ((parts == 0 || !part.empty()) && !IsIndexText(part)) return false;
    ++parts;
    if (slash == corner.size()) return parts <= 3;
    start = slash + 1;
  }
}

// In names of files, a backslash is a folder separator as Windows writes one;
// only in a material library's list does one before a blank keep the blank in
// the name (the library's escape).
std::string ForwardSlashes(std::string_view name, bool keepEscapedBlanks) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\\' && !(keepEscapedBlanks && i + 1 < out.size() && IsBlank(out[i + 1]))) out[i] = '/';
  return out;
}

// The lines of the OBJ text that the import uses: the library's text and the
// coordinates read here, the tables stopping at the 16-bit limit while the
// counts go on.
struct TCheckedObj {
  std::string LibraryText;
  std::vector<TVec3> Vertices;
  int64_t VertexCount = 0;
  std::vector<TVec3> TexVertices;
  int64_t TexVertexCount = 0;
};

TCheckedObj CheckObjText(std::string_view text) {
  TCheckedObj checked;
  ForEachLine(text, [&](int64_t number, std::string_view line) {
    const std::string_view keyword = Keyword(line);
    if (keyword == "v" || keyword == "vt") {
      float values[3] = {0, 0, 0};
      const bool vertex = keyword == "v";
      ReadCoordinates(number, Tokens(line), values, vertex ? 3 : 2);
      if (vertex) {
        if (++checked.VertexCount <= kLimit) checked.Vertices.push_back({values[0], values[1], values[2]});
        checked.LibraryText += "v 0 0 0\n";
      } else {
        if (++checked.TexVertexCount <= kLimit) checked.TexVertices.push_back({values[0], values[1], 0});
        checked.LibraryText += "vt 0 0\n";
      }
    } else if (keyword == "f") {
      const std::vector<std::string_view> tokens = Tokens(line);
      checked.LibraryText += "f";
      for (size_t k = 1; k < tokens.size() && tokens[k].front() != '#'; ++k) {
        if (!IsCornerText(tokens[k])) RefuseToken(number, tokens[k], "a face corner");
        checked.LibraryText += ' ';
        checked.LibraryText += tokens[k];
      }
      checked.LibraryText += '\n';
    } else if (keyword == "usemtl") {
      checked.LibraryText.append(line);
      checked.LibraryText += '\n';
    } else if (keyword == "mtllib") {
      checked.LibraryText += ForwardSlashes(line, true);
      checked.LibraryText += '\n';
    }
  });
  return checked;
}

// The texture file of a map_Kd line's rest: the options skipped (their numbers
// go to no one), backslashes read as folder separators.
std::string MapFileName(std::string_view rest) {
  // options and how many words follow them; -o, -s, -t and -mm take up to
  // that many numbers
  static const std::map<std::string_view, size_t, std::less<>> kOptions = {
      {"-blendu", 1}, {"-blendv", 1}, {"-clamp", 1},  {"-boost", 1},   {"-bm", 1},        {"-o", 3},
      {"-s", 3},      {"-t", 3},      {"-type", 1},   {"-texres", 1},  {"-imfchan", 1},   {"-mm", 2},
      {"-colorspace", 1}};
  static const std::set<std::string_view, std::less<>> numbered = {"-o", "-s", "-t", "-mm"};
  size_t i = 0;
  while (true) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    size_t end = i;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    const auto option = kOptions.find(rest.substr(i, end - i));
    if (option == kOptions.end() || end == rest.size()) break;
    i = end;
    for (size_t k = 0; k < option->second; ++k) {
      size_t word = i;
      while (word < rest.size() && IsBlank(rest[word])) ++word;
      size_t wordEnd = word;
      while (wordEnd < rest.size() && !IsBlank(rest[wordEnd])) ++wordEnd;
      if (word == wordEnd || (numbered.count(option->first) && !IsRealText(rest.substr(word, wordEnd - word))))
        break;
      i = wordEnd;
    }
  }
  std::string name = ForwardSlashes(rest.substr(std::min(i, rest.size())), false);
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  return name;
}

// A material library as the import reads it: the materials' names and their
// map_Kd files, nothing else.
std::string CheckedMtlText(std::string_view text) {
  std::string out;
  ForEachLine(text, [&](int64_t, std::string_view line) {
    const std::string_view keyword = Keyword(line);
    if (keyword == "newmtl") {
      out.append(line);
      out += '\n';
    } else if (keyword == "map_Kd") {
      const size_t start = line.find("map_Kd") + 7;
      std::string name = MapFileName(line.substr(std::min(start, line.size())));
      if (name.empty()) return;
      // a name the library would take for one of its options
      if (name.front() == '-') name = "./" + name;
      out += "map_Kd " + name + '\n';
    }
  });
  return out;
}

// ---- the library's callbacks ----

// One face as the file writes it: raw indices, and how many vertices and
// texture vertices the file had given before it (for negative indices).
struct TPolygon {
  int64_t Number = 0;  // 1-based, counting every "f" line with a corner
  int64_t VerticesBefore = 0;
  int64_t TexVerticesBefore = 0;
  size_t First = 0;  // into TObjReading::Corners
  size_t Count = 0;
};

struct TObjReading {
  int64_t VertexCount = 0;
  int64_t TexVertexCount = 0;
  std::vector<tinyobj::index_t> Corners;
  std::vector<TPolygon> Polygons;
  int64_t FaceNumber = 0;
  int64_t TriangleCount = 0;
  std::vector<std::string> Textures;  // map_Kd by material id
  int Material = -1;
  std::string FaceTexture;
  std::set<int> FaceMaterials;  // the materials of faces that give triangles
};

void OnVertex(void* data, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t) {
  ++static_cast<TObjReading*>(data)->VertexCount;
}

void OnTexVertex(void* data, tinyobj::real_t, tinyobj::real_t, tinyobj::real_t) {
  ++static_cast<TObjReading*>(data)->TexVertexCount;
}

void OnFace(void* data, tinyobj::index_t* corners, int count) {
  auto& r = *static_cast<TObjReading*>(data);
  ++r.FaceNumber;
  if (r.FaceTexture.empty() && r.Material >= 0 && static_cast<size_t>(r.Material) < r.Textures.size())
    r.FaceTexture = r.Textures[static_cast<size_t>(r.Material)];
  if (count < 3) return;
  if (r.Material >= 0) r.FaceMaterials.insert(r.Material);
  r.TriangleCount += count - 2;
  if (r.TriangleCount > kLimit) return;
  r.Polygons.push_back({r.FaceNumber, r.VertexCount, r.TexVertexCount, r.Corners.size(),
                        static_cast<size_t>(count)});
  r.Corners.insert(r.Corners.end(), corners, corners + count);
}

void OnUseMaterial(void* data, const char*, int material) {
  static_cast<TObjReading*>(data)->Material = material;
}

// called with every material read so far, after each library
void OnMaterials(void* data, const tinyobj::material_t* materials, int count) {
  auto& r = *static_cast<TObjReading*>(data);
  r.Textures.clear();
  for (int i = 0; i < count; ++i) r.Textures.push_back(materials[i].diffuse_texname);
}

class TMaterialLibraries : public tinyobj::MaterialReader {
 public:
  explicit TMaterialLibraries(const TNamedFileReader& readNamed) : readNamed_(readNamed) {}

  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* ids, std::string* warn, std::string* err) override {
    if (!IsNameInFolder(name)) return false;
    std::vector<uint8_t> bytes;
    try {
      bytes = readNamed_(name);
    } catch (const TIoError&) {
      return false;
    }
    const size_t before = materials->size();
    std::istringstream in(CheckedMtlText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
    tinyobj::LoadMtl(ids, materials, &in, warn, err);
    // the loader hands the first material on after a success, so a library
    // without materials must not count as one
    return materials->size() > before;
  }

 private:
  // Held by reference, so the reader must outlive this object, as it does within ParseObj.
  const TNamedFileReader& readNamed_;
};

void CheckFinite(const std::vector<TVec3>& points, const char* what) {
  for (size_t i = 0; i < points.size(); ++i) {
    const TVec3& p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
      throw TFormatError(std::string(what) + " " + std::to_string(i + 1) +
                         " has a coordinate too large for a 32-bit float");
  }
}

// The 0-based index of the file's index `raw` into a table of `total` entries,
// `before` of them read before the face.
int32_t Resolve(int raw, int64_t before, int64_t total, int64_t face, const char* one, const char* many) {
  // Positive indices are tested against the whole file's total, so a face may name a vertex that
  // is given after it.
  if (raw > 0 && raw <= total) return raw - 1;
  // With 10 entries before the face, -1 gives 9 and -10 gives 0, while -11 is refused. Widening
  // before the negation keeps the lowest int from overflowing.
  if (raw < 0 && -static_cast<int64_t>(raw) <= before) return static_cast<int32_t>(before + raw);
  const std::string start = "Face " + std::to_string(face) + " refers to " + one + " " + std::to_string(raw);
  if (raw < 0)
    throw TFormatError(start + ", but only " + Counted(before, one, many) + (before == 1 ? " comes" : " come") +
                       " before it");
  // An index of 0 ends here too, as do positive ones above the total.
  throw TFormatError(start + ", but the mesh has " + Counted(total, one, many));
}

// The text of the file without a UTF-8 byte order mark; UTF-16 is refused.
std::string_view ObjText(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // with a byte order mark, or as ASCII in UTF-16 shows: every other byte 0
  const bool utf16 = text.size() >= 2 && (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
                                          ((text[0] == 0) != (text[1] == 0)));
  if (utf16) throw TFormatError(kObjUtf16Text);
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

}  // namespace

TImportedMesh ParseObj(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed) {
  TCheckedObj checked = CheckObjText(ObjText(bytes));
  TObjReading r;
  tinyobj::callback_t callbacks;
  callbacks.vertex_cb = OnVertex;
  callbacks.texcoord_cb = OnTexVertex;
  callbacks.index_cb = OnFace;
  callbacks.usemtl_cb = OnUseMaterial;
  callbacks.mtllib_cb = OnMaterials;
  TMaterialLibraries libraries(readNamed);
  std::istringstream in(std::move(checked.LibraryText));
  std::string warn;
  std::string err;
  tinyobj::LoadObjWithCallback(in, callbacks, &r, &libraries, &warn, &err);

  if (r.TriangleCount == 0) throw TFormatError(kNoTrianglesText);
  bool needsShared = false;
  for (const tinyobj::index_t& corner : r.Corners) needsShared = needsShared || corner.texcoord_index == 0;
  CheckMeshCounts(r.VertexCount, r.TriangleCount, r.TexVertexCount + (needsShared ? 1 : 0));
  CheckFinite(checked.Vertices, "Vertex");
  CheckFinite(checked.TexVertices, "Texture vertex");

  std::vector<std::array<int32_t, 3>> faces;
  std::vector<std::array<int32_t, 3>> texFaces;
  faces.reserve(static_cast<size_t>(r.TriangleCount));
  texFaces.reserve(static_cast<size_t>(r.TriangleCount));
  std::vector<int32_t> vertex;
  std::vector<int32_t> texVertex;
  std::vector<TVec3> outline;
  for (const TPolygon& polygon : r.Polygons) {
    vertex.clear();
    texVertex.clear();
    outline.clear();
    for (size_t k = 0; k < polygon.Count; ++k) {
      const tinyobj::index_t& corner = r.Corners[polygon.First + k];
      vertex.push_back(Resolve(corner.vertex_index, polygon.VerticesBefore, r.VertexCount, polygon.Number,
                               "vertex", "vertices"));
      texVertex.push_back(corner.texcoord_index == 0
                              ? kNoTexVertex
                              : Resolve(corner.texcoord_index, polygon.TexVerticesBefore, r.TexVertexCount,
                                        polygon.Number, "texture vertex", "texture vertices"));
      outline.push_back(checked.Vertices[static_cast<size_t>(vertex.back())]);
    }
    for (const auto& [a, b, c] : CutPolygon(outline)) {
      faces.push_back({vertex[a], vertex[b], vertex[c]});
      texFaces.push_back({texVertex[a], texVertex[b], texVertex[c]});
    }
  }

  // the file's y is up, the editor's z: editor (x, y, z) = file (x, -z, y);
  // 0 - z keeps a zero positive
  for (TVec3& v : checked.Vertices) v = {v.x, 0 - v.z, v.y};

  TImportedMesh result;
  result.Mesh = AssembleMesh(std::move(checked.Vertices), std::move(checked.TexVertices), faces, texFaces);
  std::string texture = r.FaceTexture;
  for (size_t i = 0; texture.empty() && i < r.Textures.size(); ++i) texture = r.Textures[i];
  if (IsNameInFolder(texture)) result.TextureName = texture;
  if (r.FaceMaterials.size() > 1 && !result.TextureName.empty())
    result.Note = "The faces use " + Counted(static_cast<int64_t>(r.FaceMaterials.size()), "material", "materials") +
                  "; the texture of the first is used for all of them";
  return result;
}

TImportedMesh ReadObjFile(const std::string& path, const TNamedFileReader& readNamed) {
  TImportedMesh result = ParseObj(ReadWholeFile(path), readNamed);
  if (!result.TextureName.empty()) result.TextureName = FindFileBeside(path, result.TextureName);
  return result;
}

TImportedMesh ReadObjFile(const std::string& path) { return ReadObjFile(path, FilesBeside(path)); }
