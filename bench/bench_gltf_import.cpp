// The glTF mesh reader on the largest mesh the files can hold (65535 vertices,
// texture vertices and triangles, one GLB), beside tinygltf's own parse of the
// same bytes, which the reader starts with: the floor the reader stands on.
//
// The heap keeps freed memory as the program's does (KeepFreedMemoryForReuse),
// for both sides: an import in the program gets its tables from memory an earlier
// mesh freed. The _FreshMemory pair hands the freed memory back to the system
// before each iteration, so that each read pays for new pages, as a first import
// does.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/GlbWriter.h"
#include "files/GltfMeshFile.h"
#include "platform/HeapPolicy.h"

// The reader's own configuration of tinygltf (files/GltfMeshFile.cpp holds its
// code; this program links it from there).
#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace {

const bool kHeapAsInTheProgram = (KeepFreedMemoryForReuse(), true);

constexpr uint32_t kCount = 65535;

struct TLcg {
  uint32_t State = 2024;
  uint32_t Next() { return State = State * 1664525u + 1013904223u; }
  float Unit() { return float(Next() >> 8) / float(1 << 24); }
  uint32_t Below(uint32_t n) { return uint32_t((uint64_t(Next()) * n) >> 32); }
};

void Accessor(TJsonWriter& json, int view, const char* type, int componentType, uint32_t count) {
  json.BeginObject();
  json.Key("bufferView"), json.Integer(view);
  json.Key("componentType"), json.Integer(componentType);
  json.Key("count"), json.Integer(count);
  json.Key("type"), json.String(type);
  json.EndObject();
}

void View(TJsonWriter& json, size_t offset, size_t length) {
  json.BeginObject();
  json.Key("buffer"), json.Integer(0);
  json.Key("byteOffset"), json.Integer(int64_t(offset));
  json.Key("byteLength"), json.Integer(int64_t(length));
  json.EndObject();
}

// One node, one mesh, one indexed triangle list: float positions, float
// TEXCOORD_0 and 16-bit indices, with a material whose base colour texture
// reads the coordinates (its image a file beside the GLB, which is not read).
std::vector<uint8_t> LargestGlb() {
  TLcg rng;
  std::vector<float> positions, texcoords;
  std::vector<uint16_t> indices;
  for (uint32_t i = 0; i < kCount; ++i) {
    positions.insert(positions.end(), {rng.Unit() * 2 - 1, rng.Unit() * 18, rng.Unit() * 2 - 1});
    texcoords.insert(texcoords.end(), {rng.Unit(), rng.Unit()});
    for (int k = 0; k < 3; ++k) indices.push_back(uint16_t(rng.Below(kCount)));
  }
  const size_t positionBytes = positions.size() * sizeof(float);
  const size_t texcoordBytes = texcoords.size() * sizeof(float);
  const size_t indexBytes = indices.size() * sizeof(uint16_t);

  TJsonWriter json;
  json.BeginObject();
  json.Key("asset"), json.BeginObject(), json.Key("version"), json.String("2.0"), json.EndObject();
  json.Key("scene"), json.Integer(0);
  json.Key("scenes"), json.BeginArray(), json.BeginObject();
  json.Key("nodes"), json.BeginArray(), json.Integer(0), json.EndArray();
  json.EndObject(), json.EndArray();
  json.Key("nodes"), json.BeginArray(), json.BeginObject(), json.Key("mesh"), json.Integer(0);
  json.EndObject(), json.EndArray();
  json.Key("meshes"), json.BeginArray(), json.BeginObject();
  json.Key("primitives"), json.BeginArray(), json.BeginObject();
  json.Key("attributes"), json.BeginObject();
  json.Key("POSITION"), json.Integer(0);
  json.Key("TEXCOORD_0"), json.Integer(1);
  json.EndObject();
  json.Key("indices"), json.Integer(2);
  json.Key("material"), json.Integer(0);
  json.EndObject(), json.EndArray();
  json.EndObject(), json.EndArray();
  json.Key("materials"), json.BeginArray(), json.BeginObject();
  json.Key("pbrMetallicRoughness"), json.BeginObject();
  json.Key("baseColorTexture"), json.BeginObject(), json.Key("index"), json.Integer(0), json.EndObject();
  json.EndObject();
  json.EndObject(), json.EndArray();
  json.Key("textures"), json.BeginArray(), json.BeginObject(), json.Key("source"), json.Integer(0);
  json.EndObject(), json.EndArray();
  json.Key("images"), json.BeginArray(), json.BeginObject(), json.Key("uri"), json.String("skin.png");
  json.EndObject(), json.EndArray();
  json.Key("accessors"), json.BeginArray();
  Accessor(json, 0, "VEC3", TINYGLTF_COMPONENT_TYPE_FLOAT, kCount);
  Accessor(json, 1, "VEC2", TINYGLTF_COMPONENT_TYPE_FLOAT, kCount);
  Accessor(json, 2, "SCALAR", TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 3 * kCount);
  json.EndArray();
  json.Key("bufferViews"), json.BeginArray();
  View(json, 0, positionBytes);
  View(json, positionBytes, texcoordBytes);
  View(json, positionBytes + texcoordBytes, indexBytes);
  json.EndArray();
  const size_t binLength = positionBytes + texcoordBytes + indexBytes;
  json.Key("buffers"), json.BeginArray(), json.BeginObject(), json.Key("byteLength"), json.Integer(int64_t(binLength));
  json.EndObject(), json.EndArray();
  json.EndObject();
  std::vector<uint8_t> glb;
  const TByteSink sink = [&](std::span<const uint8_t> bytes) { glb.insert(glb.end(), bytes.begin(), bytes.end()); };
  TGlbStream stream(sink, json, binLength);
  stream.Put(std::span(reinterpret_cast<const uint8_t*>(positions.data()), positionBytes));
  stream.Put(std::span(reinterpret_cast<const uint8_t*>(texcoords.data()), texcoordBytes));
  stream.Put(std::span(reinterpret_cast<const uint8_t*>(indices.data()), indexBytes));
  stream.Finish();
  return glb;
}

const std::vector<uint8_t>& Glb() {
  static const std::vector<uint8_t> bytes = LargestGlb();
  return bytes;
}

std::vector<uint8_t> NoFiles(const std::string& name) { throw std::runtime_error("no file " + name); }

// With `fresh`, the memory freed by the last iteration goes back to the system
// before each one (untimed), so that the tables are made of new pages.
void HandBackFreedMemory(benchmark::State& state, bool fresh) {
  if (!fresh) return;
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

void ReadMesh(benchmark::State& state, bool fresh) {
  const std::vector<uint8_t>& bytes = Glb();
  for (auto _ : state) {
    HandBackFreedMemory(state, fresh);
    TImportedMesh mesh = ParseGltfMesh(bytes, NoFiles);
    benchmark::DoNotOptimize(mesh.Mesh.Faces.data());
    if (mesh.Mesh.FaceCount != int32_t(kCount)) state.SkipWithError("the reader lost triangles");
  }
  state.counters["bytes"] = double(bytes.size());
}

// tinygltf's parse of the same bytes, as the reader calls it, and nothing more.
void ParseOnly(benchmark::State& state, bool fresh) {
  const std::vector<uint8_t>& bytes = Glb();
  for (auto _ : state) {
    HandBackFreedMemory(state, fresh);
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    const bool loaded =
        loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "");
    benchmark::DoNotOptimize(model.buffers.data());
    if (!loaded) state.SkipWithError(("tinygltf refused the file: " + err).c_str());
  }
}

void BM_GltfMeshRead(benchmark::State& state) { ReadMesh(state, false); }
BENCHMARK(BM_GltfMeshRead)->Unit(benchmark::kMillisecond);

void BM_TinyGltfParse(benchmark::State& state) { ParseOnly(state, false); }
BENCHMARK(BM_TinyGltfParse)->Unit(benchmark::kMillisecond);

void BM_GltfMeshRead_FreshMemory(benchmark::State& state) { ReadMesh(state, true); }
BENCHMARK(BM_GltfMeshRead_FreshMemory)->Unit(benchmark::kMillisecond);

void BM_TinyGltfParse_FreshMemory(benchmark::State& state) { ParseOnly(state, true); }
BENCHMARK(BM_TinyGltfParse_FreshMemory)->Unit(benchmark::kMillisecond);

}  // namespace
