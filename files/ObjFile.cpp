/*
 * Reads an OBJ file through tinyobjloader's callbacks and turns it into a TImportedMesh. The
 * callbacks gather raw tables and counts in one TObjReading, passed to them as the user pointer,
 * and leave the indices unresolved. Once the whole file is read, ParseObj checks the counts and
 * coordinates, resolves the indices, cuts polygons into triangles and hands the result to
 * AssembleMesh. Material libraries are fetched through the caller's TNamedFileReader; ReadObjFile
 * supplies one bound to the OBJ's folder.
 */
#include "files/ObjFile.h"

#include <cmath>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIo.h"

// tinyobjloader's code lives in this one file; nothing else includes its header
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

namespace {

constexpr int64_t kLimit = TMesh::kMaxMeshCount;

// One face as the file writes it: raw indices, and how many vertices and
// texture vertices the file had given before it (for negative indices).
struct TPolygon {
  int64_t Number = 0;  // 1-based, counting every "f" line
  int64_t VerticesBefore = 0;
  int64_t TexVerticesBefore = 0;
  size_t First = 0;  // into TObjReading::Corners
  size_t Count = 0;
};

// What the callbacks collect. The tables stop growing at the 16-bit limits,
// the counts go on, so an oversized file costs no memory before it is refused.
struct TObjReading {
  std::vector<TVec3> Vertices;
  int64_t VertexCount = 0;
  std::vector<TVec3> TexVertices;
  int64_t TexVertexCount = 0;
  std::vector<tinyobj::index_t> Corners;
  std::vector<TPolygon> Polygons;
  int64_t FaceNumber = 0;
  int64_t TriangleCount = 0;
  std::vector<std::string> Textures;  // map_Kd by material id
  // Index into Textures set by the latest usemtl, or -1 for no material; OnFace tests its range
  // before using it.
  int Material = -1;
  // Texture of the first face whose material names one; once set, later faces do not change it.
  std::string FaceTexture;
};

void OnVertex(void* data, tinyobj::real_t x, tinyobj::real_t y, tinyobj::real_t z, tinyobj::real_t) {
  auto& r = *static_cast<TObjReading*>(data);
  // The count rises even when the point is not stored, so a refusal can report the file's real
  // total.
  if (++r.VertexCount <= kLimit) r.Vertices.push_back({x, y, z});
}

void OnTexVertex(void* data, tinyobj::real_t u, tinyobj::real_t v, tinyobj::real_t) {
  auto& r = *static_cast<TObjReading*>(data);
  if (++r.TexVertexCount <= kLimit) r.TexVertices.push_back({u, v, 0});
}

void OnFace(void* data, tinyobj::index_t* corners, int count) {
  auto& r = *static_cast<TObjReading*>(data);
  ++r.FaceNumber;
  if (r.FaceTexture.empty() && r.Material >= 0 && static_cast<size_t>(r.Material) < r.Textures.size())
    r.FaceTexture = r.Textures[static_cast<size_t>(r.Material)];
  // A face with fewer than three corners gives no triangle, but it has already been numbered, so
  // error messages keep counting the file's own "f" lines.
  if (count < 3) return;
  // A polygon of n corners is cut into n - 2 triangles, so 5 corners add 3.
  r.TriangleCount += count - 2;
  if (r.TriangleCount > kLimit) return;
  // The counts at this moment are the base for the face's negative indices, and Corners.size()
  // must be read before the insert below for First to point at this face's corners.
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
    // A name outside the folder is treated like a file that cannot be read: the library counts as
    // not found, and the geometry still loads.
    if (!IsNameInFolder(name)) return false;
    std::vector<uint8_t> bytes;
    try {
      bytes = readNamed_(name);
    } catch (const TIoError&) {
      return false;
    }
    // The list carries over from earlier libraries, so success is measured by its growth and not
    // by its being non-empty.
    const size_t before = materials->size();
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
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

}  // namespace

TImportedMesh ParseObj(std::span<const uint8_t> bytes, const TNamedFileReader& readNamed) {
  TObjReading r;
  tinyobj::callback_t callbacks;
  callbacks.vertex_cb = OnVertex;
  callbacks.texcoord_cb = OnTexVertex;
  callbacks.index_cb = OnFace;
  callbacks.usemtl_cb = OnUseMaterial;
  callbacks.mtllib_cb = OnMaterials;
  TMaterialLibraries libraries(readNamed);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string warn;
  std::string err;
  tinyobj::LoadObjWithCallback(in, callbacks, &r, &libraries, &warn, &err);

  bool needsShared = false;
  // OBJ indices start at 1, and the loader leaves 0 for a corner without a texture coordinate.
  for (const tinyobj::index_t& corner : r.Corners) needsShared = needsShared || corner.texcoord_index == 0;
  // Must come before the tables are used: a table that stopped growing at kLimit has a count that
  // is refused here, so past this line the stored points and polygons are complete.
  CheckMeshCounts(r.VertexCount, r.TriangleCount, r.TexVertexCount + (needsShared ? 1 : 0));
  CheckFinite(r.Vertices, "Vertex");
  CheckFinite(r.TexVertices, "Texture vertex");

  std::vector<std::array<int32_t, 3>> faces;
  std::vector<std::array<int32_t, 3>> texFaces;
  faces.reserve(static_cast<size_t>(r.TriangleCount));
  texFaces.reserve(static_cast<size_t>(r.TriangleCount));
  std::vector<int32_t> vertex;
  std::vector<int32_t> texVertex;
  for (const TPolygon& polygon : r.Polygons) {
    vertex.clear();
    texVertex.clear();
    for (size_t k = 0; k < polygon.Count; ++k) {
      const tinyobj::index_t& corner = r.Corners[polygon.First + k];
      vertex.push_back(Resolve(corner.vertex_index, polygon.VerticesBefore, r.VertexCount, polygon.Number,
                               "vertex", "vertices"));
      texVertex.push_back(corner.texcoord_index == 0
                              ? kNoTexVertex
                              : Resolve(corner.texcoord_index, polygon.TexVerticesBefore, r.TexVertexCount,
                                        polygon.Number, "texture vertex", "texture vertices"));
    }
    // Cuts the polygon into a fan around its first corner: 5 corners give (0,1,2), (0,2,3) and
    // (0,3,4). Both lists grow together, so entry i of each describes the same triangle.
    for (size_t k = 1; k + 1 < polygon.Count; ++k) {
      faces.push_back({vertex[0], vertex[k], vertex[k + 1]});
      texFaces.push_back({texVertex[0], texVertex[k], texVertex[k + 1]});
    }
  }

  TImportedMesh result;
  result.Mesh = AssembleMesh(std::move(r.Vertices), std::move(r.TexVertices), faces, texFaces);
  std::string texture = r.FaceTexture;
  // When no face used a textured material, the first texture named by a material in the libraries
  // is taken.
  for (size_t i = 0; texture.empty() && i < r.Textures.size(); ++i) texture = r.Textures[i];
  // An empty name is refused as well, which leaves TextureName empty.
  if (IsNameInFolder(texture)) result.TextureName = texture;
  return result;
}

TImportedMesh ReadObjFile(const std::string& path) {
  TImportedMesh result = ParseObj(ReadWholeFile(path), FilesBeside(path));
  // An empty name must stay empty, since joining it would give the folder's path and look like a
  // texture.
  if (!result.TextureName.empty()) result.TextureName = PathBeside(path, result.TextureName);
  return result;
}
