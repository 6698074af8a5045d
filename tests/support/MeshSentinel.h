#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/Mesh.h"

// What the MSH import tests share: a mesh that a refused file must leave as it
// was, and a temporary file with a given text.

// A mesh that a refused file must leave exactly as it was.
inline TMesh Sentinel() {
  TMesh mesh;
  mesh.VertexCount = 1;
  mesh.Vertices = {{7, 8, 9}};
  mesh.Scale = 42;
  return mesh;
}

inline void ExpectSentinel(const TMesh& mesh) {
  EXPECT_EQ(mesh.VertexCount, 1);
  ASSERT_EQ(mesh.Vertices.size(), 1u);
  EXPECT_EQ(mesh.Vertices[0], (TVec3{7, 8, 9}));
  EXPECT_EQ(mesh.Faces.size(), 0u);
  EXPECT_EQ(mesh.Scale, 42);
}

class TTempFile {
 public:
  explicit TTempFile(const std::string& content) {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlo_msh_XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TTempFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
