#pragma once
// The perspective view's triangles sent the plain way, one glBegin/glEnd pair per
// triangle with glTexCoord2f and glVertex3fv per corner: the picture the vertex
// arrays of DrawTextured must give, pixel for pixel. Used by the GL tests and the
// perspective benchmark.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "model/Vec.h"
#include "views/Projection.h"

inline void DrawTexturedTriangleByTriangle(const std::vector<TVec3>& vertices, const std::vector<TFace>& faces,
                                           const std::vector<TVec3>& texVertices,
                                           const std::vector<TFace>& texFaces) {
  const size_t count = faces.size() < texFaces.size() ? faces.size() : texFaces.size();
  for (size_t i = 0; i < count; ++i) {
    const TFace& f = faces[i];
    const TFace& tf = texFaces[i];
    if (f.a >= vertices.size() || f.b >= vertices.size() || f.c >= vertices.size() ||
        tf.a >= texVertices.size() || tf.b >= texVertices.size() || tf.c >= texVertices.size())
      continue;
    glBegin(GL_TRIANGLES);
    for (int j = 0; j < 3; ++j) {
      const TVec3& t = texVertices[tf[j]];
      glTexCoord2f(t.x, 1 - t.y);
      glVertex3fv(&vertices[f[j]].x);
    }
    glEnd();
  }
}

// The whole perspective frame the same way: clear, camera, whole texture.
inline void DrawPerspectiveFrameTriangleByTriangle(const TViewState& camera, float maxHeight,
                                                   const std::vector<TVec3>& vertices,
                                                   const std::vector<TFace>& faces,
                                                   const std::vector<TVec3>& texVertices,
                                                   const std::vector<TFace>& texFaces) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const double a = camera.CameraAzimuth, b = camera.CameraElevation, d = camera.CameraDistance;
  const double eyeX = d * std::cos(a) * std::cos(b), eyeY = d * std::sin(a) * std::cos(b);
  if (eyeX == 0 && eyeY == 0) return;
  glPushMatrix();
  gluLookAt(eyeX, eyeY, d * std::sin(b), 0, 0, maxHeight / 2.0, 0, 0, 1);
  DrawTexturedTriangleByTriangle(vertices, faces, texVertices, texFaces);
  glPopMatrix();
}
