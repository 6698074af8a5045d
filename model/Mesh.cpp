/*
 * Resizes a mesh in place; texture vertices and Scale keep their values.
 */
#include "model/Mesh.h"

void ScaleVertices(TMesh& mesh, float targetHeight, float currentHeight) {
  const float factor = targetHeight / currentHeight;
  for (TVec3& v : mesh.Vertices) {
    v.x *= factor;
    v.y *= factor;
    v.z *= factor;
  }
}
