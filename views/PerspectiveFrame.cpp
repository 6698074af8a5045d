#include "views/PerspectiveFrame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

void SetUpPerspective(const TTextureGL* texture) {
  glClearColor(1, 1, 1, 1);
  if (texture != nullptr) texture->Apply();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_NORMALIZE);
  glColor3f(0.4f, 0.6f, 0.6f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // the aspect stays 1.2 whatever the window's shape
  gluPerspective(20, 1.2, 1, 10000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void BuildTexturedArrays(TTexturedArrays& arrays, const std::vector<TVec3>& vertices,
                         const std::vector<TFace>& faces, const std::vector<TVec3>& texVertices,
                         const std::vector<TFace>& texFaces) {
  const size_t count = faces.size() < texFaces.size() ? faces.size() : texFaces.size();
  const size_t vertexCount = vertices.size();
  const size_t texCount = texVertices.size();
  arrays.Positions.resize(count * 9);
  arrays.TexCoords.resize(count * 6);
  float* position = arrays.Positions.data();
  float* texCoord = arrays.TexCoords.data();
  for (size_t i = 0; i < count; ++i) {
    const TFace& f = faces[i];
    const TFace& tf = texFaces[i];
    if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount || tf.a >= texCount ||
        tf.b >= texCount || tf.c >= texCount)
      continue;
    for (int j = 0; j < 3; ++j) {
      const TVec3& t = texVertices[tf[j]];
      // the very float expressions a glTexCoord2f call per corner would take
      *texCoord++ = t.x;
      *texCoord++ = 1 - t.y;
      const TVec3& v = vertices[f[j]];
      *position++ = v.x;
      *position++ = v.y;
      *position++ = v.z;
    }
  }
  arrays.Positions.resize(size_t(position - arrays.Positions.data()));
  arrays.TexCoords.resize(size_t(texCoord - arrays.TexCoords.data()));
}

void DrawTexturedArrays(const TTexturedArrays& arrays) {
  const size_t corners = arrays.Positions.size() / 3;
  if (corners == 0 || arrays.TexCoords.size() != corners * 2) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, arrays.Positions.data());
  glTexCoordPointer(2, GL_FLOAT, 0, arrays.TexCoords.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(corners));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void DrawTextured(const std::vector<TVec3>& vertices, const std::vector<TFace>& faces,
                  const std::vector<TVec3>& texVertices, const std::vector<TFace>& texFaces) {
  TTexturedArrays arrays;
  BuildTexturedArrays(arrays, vertices, faces, texVertices, texFaces);
  DrawTexturedArrays(arrays);
}

namespace {

// Clears, and sets the camera unless there is no direction of view; false then.
bool BeginFrame(const TViewState& camera, float maxHeight) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const double a = camera.CameraAzimuth, b = camera.CameraElevation, d = camera.CameraDistance;
  const double eyeX = d * std::cos(a) * std::cos(b);
  const double eyeY = d * std::sin(a) * std::cos(b);
  const double eyeZ = d * std::sin(b);
  const double centreZ = maxHeight / 2.0;
  // the line of sight runs along the up axis exactly when it has no horizontal
  // part; gluLookAt would then build a singular matrix
  if (eyeX == 0 && eyeY == 0) return false;
  glPushMatrix();
  gluLookAt(eyeX, eyeY, eyeZ, 0, 0, centreZ, 0, 0, 1);
  return true;
}

}  // namespace

void DrawPerspectiveFrame(const TViewState& camera, float maxHeight, const std::vector<TVec3>& vertices,
                          const std::vector<TFace>& faces, const std::vector<TVec3>& texVertices,
                          const std::vector<TFace>& texFaces) {
  if (!BeginFrame(camera, maxHeight)) return;
  DrawTextured(vertices, faces, texVertices, texFaces);
  glPopMatrix();
}

void DrawPerspectiveFrame(const TViewState& camera, float maxHeight, const TTexturedArrays& wholeTexture) {
  if (!BeginFrame(camera, maxHeight)) return;
  DrawTexturedArrays(wholeTexture);
  glPopMatrix();
}
