// "Turn mesh": 90 degrees about an axis, the way the right hand's fingers curl,
// then centred and set on the ground as an import sets a mesh, the skeleton
// moved with the mesh; one undo step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/MshFile.h"
#include "files/SksFile.h"
#include "modeller/MeshTurning.h"
#include "modeller/ModellerDocument.h"

namespace {

struct TTurnCase {
  TTurnAxis axis;
  std::vector<TVec3> mesh;
  TVec3 skelVertex;  // the skeleton's one vertex, from the origin
};

TEST(MeshTurning, TurnsAboutEachAxisAndStandsCentredOnTheGround) {
  // mesh (1, 2, 3) and (3, 4, 5); the skeleton's vertex at the origin
  const TTurnCase cases[] = {
      // about X forwards (+y) becomes up: (x, -z, y)
      {TTurnAxis::kX, {{-1, 1, 0}, {1, -1, 2}}, {-2, 4, -2}},
      // about Y: (z, y, -x)
      {TTurnAxis::kY, {{-1, -1, 2}, {1, 1, 0}}, {-4, -3, 3}},
      // about Z: (-y, x, z)
      {TTurnAxis::kZ, {{1, -1, 0}, {-1, 1, 2}}, {3, -2, -3}},
  };
  for (const TTurnCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.axis));
    TMesh mesh;
    mesh.Vertices = {{1, 2, 3}, {3, 4, 5}};
    mesh.VertexCount = 2;
    mesh.Scale = 7;
    TSkeleton skel;
    skel.SkelVertexCount = 1;
    skel.SkelVertices[1] = {9, 9, 9};  // past the count: not moved
    EXPECT_EQ(TurnMesh(mesh, skel, c.axis), 2.0f);
    EXPECT_EQ(mesh.Vertices, c.mesh);
    EXPECT_EQ(skel.SkelVertices[0], c.skelVertex);
    EXPECT_EQ(skel.SkelVertices[1], (TVec3{9, 9, 9}));
    EXPECT_EQ(mesh.Scale, 7.0f) << "the zoom stays";
  }
}

// The turned mesh lies to the bit where an import of the turned file puts it,
// even where the mean is rounded; a zero stays positive.
TEST(MeshTurning, MatchesTheImportsNormalisation) {
  TMesh mesh;
  for (int i = 0; i < 7; ++i) mesh.Vertices.push_back({0.1f * i, 0.3f - 0.7f * i, 1.1f * i * i});
  mesh.Vertices.push_back({0, 0, 0});
  mesh.VertexCount = static_cast<int32_t>(mesh.Vertices.size());
  for (const TTurnAxis axis : {TTurnAxis::kX, TTurnAxis::kY, TTurnAxis::kZ}) {
    SCOPED_TRACE(static_cast<int>(axis));
    TMesh turned = mesh;
    TSkeleton skel;
    const float height = TurnMesh(turned, skel, axis);
    TMesh imported = mesh;
    for (TVec3& v : imported.Vertices) {
      const TVec3 p = v;
      if (axis == TTurnAxis::kX) v = {p.x, 0 - p.z, p.y};
      if (axis == TTurnAxis::kY) v = {p.z, p.y, 0 - p.x};
      if (axis == TTurnAxis::kZ) v = {0 - p.y, p.x, p.z};
    }
    EXPECT_EQ(NormaliseMesh(imported), height);
    EXPECT_EQ(std::memcmp(turned.Vertices.data(), imported.Vertices.data(), sizeof(TVec3) * mesh.Vertices.size()), 0);
  }
}

TEST(MeshTurning, TheAnswerNamesTheAxis) {
  const struct {
    const char* answer;
    std::optional<TTurnAxis> axis;
  } cases[] = {
      {"X", TTurnAxis::kX}, {"x", TTurnAxis::kX}, {" y\t", TTurnAxis::kY}, {"Z ", TTurnAxis::kZ},
      {"", std::nullopt},   {"xy", std::nullopt}, {"w", std::nullopt},     {"1", std::nullopt},
      {"X axis", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTurnAxis(c.answer), c.axis) << c.answer;
}

// The document's turn: the height becomes the turned mesh's, an open edit
// ends first, one step gives back the very bytes and the height.
TEST(MeshTurning, IsOneUndoStepOfTheDocument) {
  TLoadedRig loaded;
  TMesh& mesh = loaded.Rig.Mesh;
  mesh.Vertices = {{0.1f, 0.2f, 0.3f}, {0.7f, 2.9f, 0.3f}, {0.1f, 0.2f, 1.9f}};
  mesh.VertexCount = 3;
  mesh.Faces = {{0, 1, 2}};
  mesh.TexFaces = {{0, 0, 0}};
  mesh.FaceCount = 1;
  mesh.TexVertices = {{0, 0, 0}};
  mesh.TexVertexCount = 1;
  TSkeleton& skel = loaded.Rig.Skeleton;
  skel.SkelVertexCount = 2;
  skel.SkelVertices[0] = {0.3f, 0.3f, 0.3f};
  skel.SkelVertices[1] = {0.3f, 1.3f, 1.7f};
  loaded.MaxHeight = 1.6f;
  TModellerDocument doc;
  doc.Load(std::move(loaded));
  doc.BeginVertexEdit(TEditMode::kAddVertex, -1);
  const std::vector<uint8_t> before = EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton);

  doc.TurnMesh(TTurnAxis::kX);
  EXPECT_EQ(doc.Edit().EditMode, TEditMode::kIdle);
  EXPECT_FLOAT_EQ(doc.MaxHeight(), 2.7f) << "the old depth is the new height";
  EXPECT_FLOAT_EQ(doc.Rig().Skeleton.SkelVertices[1].z, 1.1f);
  EXPECT_TRUE(doc.Modified());
  const std::vector<uint8_t> after = EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton);
  const float turnedHeight = doc.MaxHeight();
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(doc.Undo().Changed(TChangeNotice::kMeshVertices));
    EXPECT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), before);
    EXPECT_EQ(doc.MaxHeight(), 1.6f);
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(doc.Redo().Changed(TChangeNotice::kMeshVertices));
    EXPECT_EQ(EncodeSks(doc.Rig().Mesh, doc.Rig().Skeleton), after);
    EXPECT_EQ(doc.MaxHeight(), turnedHeight);
  }

  // nothing to turn is no edit
  TLoadedRig still;
  still.Rig.Mesh.Vertices = {{0, 0, 0}};
  still.Rig.Mesh.VertexCount = 1;
  still.Rig.Skeleton.SkelVertexCount = 1;
  TModellerDocument origin;
  origin.Load(std::move(still));
  EXPECT_TRUE(origin.TurnMesh(TTurnAxis::kY).Empty());
  EXPECT_FALSE(origin.CanUndo());
}

}  // namespace
