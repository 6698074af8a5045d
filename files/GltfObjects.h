#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/GltfBuffers.h"
#include "files/GltfScene.h"

// The glTF document's objects but its buffers and animations, each by a writer of
// its own.

// The mesh's vertex and index data, held until the BIN chunk is filled, and the
// accessors laid out for them.
struct TGltfMeshData {
  std::vector<float> Positions, Texcoords, Weights, InverseBinds;
  std::vector<uint8_t> Joints8;
  std::vector<uint16_t> Joints16, NarrowIndices;
  size_t Position = 0, Texcoord = 0, Joints = 0, Weight = 0, Indices = 0, InverseBind = 0;  // accessors
};

// Fills `data` and lays out its accessors: POSITION, TEXCOORD_0, JOINTS_0,
// WEIGHTS_0, the indices, then the skin's inverse bind matrices. `data` must
// stay in place until the chunk is filled.
void LayMesh(const TGltfScene& scene, TBinLayout& bin, TGltfMeshData& data);

// "asset", "extensionsUsed", "scene" and "scenes": the mesh's node and the root joint.
void WriteAsset(TJsonWriter& json);
void WriteNodes(TJsonWriter& json, const TGltfScene& scene);
void WriteSkin(TJsonWriter& json, const TGltfScene& scene, const TGltfMeshData& mesh);
void WriteMesh(TJsonWriter& json, const TGltfMeshData& mesh);
// the unlit, double-sided material, with the texture when there is an image
void WriteMaterial(TJsonWriter& json, bool textured);
// "textures" and "images": the PNG in view `imageView`
void WriteImage(TJsonWriter& json, size_t imageView);
