/*
 * Draws a textured triangle mesh through OpenGL's fixed pipeline, with optional lighting, a
 * skeleton laid over it and a selection rectangle. Indexed faces are flattened into client arrays,
 * which a single glDrawArrays call reads; normals are derived from the flattened positions, so
 * they come after that step. A frame clears, loads the camera, draws the mesh, then the skeleton
 * under the same matrix, and the rectangle last under matrices of its own. SetUpPerspective has to
 * run on the context first, since the frames rely on its projection and its identity model-view
 * matrix.
 */
#include "views/PerspectiveFrame.h"

#include <GL/gl.h>

#include <cmath>

void SetUpPerspective(const TTextureGL* texture) {
  glClearColor(1, 1, 1, 1);
  if (texture != nullptr) texture->Apply();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_NORMALIZE);
  glColor3f(0.4f, 0.6f, 0.6f);
  glMatrixMode(GL_PROJECTION);
  // the aspect stays 1.2 whatever the window's shape
  glLoadMatrixd(PerspectiveProjectionMatrix().data());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Sizes both arrays for the largest possible result, writes through two running pointers, then
// trims. With three triangles of which one has a bad index, Positions goes from 27 floats to 18
// and TexCoords from 18 to 12.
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
    // Tested before anything is written, so a dropped triangle moves neither pointer and the two
    // arrays stay in step.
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
  // Normals of earlier positions would no longer fit; empty, they make the shaded frame work them
  // out again.
  arrays.Normals.clear();
}

// The cross product of two edges, divided by its length and copied to all three corners, which
// gives flat shading. For corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) it is (0, 0, 1); swapping the
// last two turns it to (0, 0, -1).
void AddFaceNormals(TTexturedArrays& arrays) {
  const size_t triangles = arrays.Positions.size() / 9;
  arrays.Normals.resize(triangles * 9);
  const float* p = arrays.Positions.data();
  float* n = arrays.Normals.data();
  for (size_t i = 0; i < triangles; ++i, p += 9, n += 9) {
    const double u[3] = {double(p[3]) - p[0], double(p[4]) - p[1], double(p[5]) - p[2]};
    const double v[3] = {double(p[6]) - p[0], double(p[7]) - p[1], double(p[8]) - p[2]};
    double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // Dividing by a zero or non-finite length could put NaN into the normal, so it becomes zero
    // instead.
    for (double& x : c) x = length > 0 && std::isfinite(length) ? x / length : 0;
    for (int corner = 0; corner < 3; ++corner)
      for (int k = 0; k < 3; ++k) n[corner * 3 + k] = float(c[k]);
  }
}

void DrawTexturedArrays(const TTexturedArrays& arrays) {
  const size_t corners = arrays.Positions.size() / 3;
  // glDrawArrays does no bounds checking: a texture-coordinate array that is too short would be
  // read past its end.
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
bool BeginFrame(const TViewState& view, float maxHeight) {
  // Cleared before the camera is tested, so a frame without a direction of view still ends up
  // blank.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const TPerspectiveCamera camera(view, maxHeight);
  if (!camera.Valid()) return false;
  // The caller pops this matrix, and only after a true return; the false path has pushed nothing.
  glPushMatrix();
  glMultMatrixf(camera.Turn().data());
  glTranslated(-camera.Eye()[0], -camera.Eye()[1], -camera.Eye()[2]);
  return true;
}

void DrawShaded(const TTexturedArrays& arrays) {
  const size_t corners = arrays.Positions.size() / 3;
  if (corners == 0 || arrays.TexCoords.size() != corners * 2 || arrays.Normals.size() != corners * 3) return;
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_TEXTURE_BIT);
  // the light stands at the eye: its direction is given in eye coordinates
  glPushMatrix();
  // glLightfv transforms the position by the current model-view matrix, so the camera's must be
  // out of the way. The fourth coordinate 0 makes this a direction, towards the viewer along z,
  // the same for every vertex.
  glLoadIdentity();
  const GLfloat fromEye[4] = {0, 0, 1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, fromEye);
  glPopMatrix();
  // the winding of an imported mesh is anyone's guess: both sides are lit
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  // the texture's colours, lit; the decal mode would show them unlit
  if (glIsEnabled(GL_TEXTURE_2D)) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // White keeps the current colour from tinting the texture; glPopAttrib brings the former
    // colour back.
    glColor3f(1, 1, 1);
  }
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, arrays.Normals.data());
  DrawTexturedArrays(arrays);
  glDisableClientState(GL_NORMAL_ARRAY);
  glPopAttrib();
}

void DrawSkeleton(const TPerspectiveExtras& extras) {
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  const size_t vertices = extras.SkelVertices.size();
  auto bone = [&](size_t i) {
    const TBone& b = extras.Bones[i];
    // Leaving before either glVertex3fv call keeps the GL_LINES vertices in pairs; a lone end
    // would join the next bone's start.
    if (b.StartVertex >= vertices || b.EndVertex >= vertices) return;
    glVertex3fv(&extras.SkelVertices[b.StartVertex].x);
    glVertex3fv(&extras.SkelVertices[b.EndVertex].x);
  };
  glLineWidth(2);
  glColor3f(0, 0, 0);
  glBegin(GL_LINES);
  for (size_t i = 0; i < extras.Bones.size(); ++i)
    if (int(i) != extras.ChosenBone) bone(i);
  glEnd();
  if (extras.ChosenBone >= 0 && size_t(extras.ChosenBone) < extras.Bones.size()) {
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    bone(size_t(extras.ChosenBone));
    glEnd();
  }
  glPointSize(5);
  glBegin(GL_POINTS);
  for (size_t i = 0; i < vertices; ++i) {
    const bool selected = i < extras.SelectedVertices.size() && extras.SelectedVertices[i];
    if (selected) glColor3f(1, 0, 0);
    else glColor3f(0, 0, 1);
    glVertex3fv(&extras.SkelVertices[i].x);
  }
  glEnd();
  glPopAttrib();
}

void DrawRectangle(const std::array<int, 4>& r, const std::array<int, 2>& window) {
  if (window[0] <= 0 || window[1] <= 0) return;
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LINE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // window pixels, y down, the corner pixels' middles on the line
  glOrtho(0, window[0], window[1], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLineWidth(1);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0x3333);
  glColor3f(0, 0, 0);
  glBegin(GL_LINE_LOOP);
  glVertex2d(r[0] + 0.5, r[1] + 0.5);
  glVertex2d(r[2] + 0.5, r[1] + 0.5);
  glVertex2d(r[2] + 0.5, r[3] + 0.5);
  glVertex2d(r[0] + 0.5, r[3] + 0.5);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  // The attribute bits pushed here do not cover the matrix mode, and the next frame's glPushMatrix
  // expects the model-view stack.
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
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

void DrawPerspectiveFrame(const TViewState& camera, float maxHeight, TTexturedArrays& wholeTexture,
                          const TPerspectiveExtras& extras) {
  if (!BeginFrame(camera, maxHeight)) return;
  if (extras.Shade) {
    // Only the sizes are compared, so normals once made are reused frame after frame; whoever
    // changes Positions in place has to empty Normals too.
    if (wholeTexture.Normals.size() != wholeTexture.Positions.size()) AddFaceNormals(wholeTexture);
    DrawShaded(wholeTexture);
  } else {
    DrawTexturedArrays(wholeTexture);
  }
  if (extras.Skeleton) DrawSkeleton(extras);
  glPopMatrix();
  if (extras.Rectangle) DrawRectangle(*extras.Rectangle, extras.Window);
}
