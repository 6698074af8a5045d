/*
 * Turns a scene made ready for export into vertex, index and skin accessors in the binary chunk,
 * and writes the JSON objects that refer to them. LayMesh comes first: it records the accessor
 * numbers in TGltfMeshData, which WriteSkin and WriteMesh then print. The Write functions each add
 * keys to a JSON object the caller has open. They are tied together by fixed indices: mesh, skin,
 * material, texture and image are all number 0, node 0 draws the mesh and node 1 is the root
 * joint.
 */
#include "files/GltfObjects.h"

// Makes one glTF vertex per entry of Pairs, in that order, so the scene's indices count pairs and
// not model vertices. It appends to the vectors, so `data` must come in empty.
void LayMesh(const TGltfScene& scene, TBinLayout& bin, TGltfMeshData& data) {
  const TRig& model = *scene.Model;
  for (const uint32_t key : scene.Pairs) {
    // A key holds the vertex in its high 16 bits and the texture vertex in its low 16: 0x00030007
    // is vertex 3 with texture vertex 7.
    const uint16_t v = uint16_t(key >> 16);
    const TVec3& p = model.Mesh.Vertices[v];
    // This is a pure rotation, (1, 2, 3) to (1, 3, -2), so triangles keep their winding.
    data.Positions.insert(data.Positions.end(), {p.x, p.z, -p.y});  // glTF (x, y, z) = editor (x, z, -y)
    const TVec3& uv = model.Mesh.TexVertices[key & 0xFFFF];
    data.Texcoords.insert(data.Texcoords.end(), {uv.x, 1.0f - uv.y});
    const uint32_t joint = scene.JointOfVertex[v];
    // A byte would wrap joint 300 to 44.
    if (scene.WideJoints)
      data.Joints16.insert(data.Joints16.end(), {uint16_t(joint), 0, 0, 0});
    else
      data.Joints8.insert(data.Joints8.end(), {uint8_t(joint), 0, 0, 0});
    // Each vertex follows one joint entirely; the three unused slots keep joint 0 and weight 0.
    data.Weights.insert(data.Weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
  }
  data.Position = bin.Accessor(data.Positions, kGlFloat, 3, "VEC3", kGlArrayBuffer, true);
  data.Texcoord = bin.Accessor(data.Texcoords, kGlFloat, 2, "VEC2", kGlArrayBuffer, false);
  data.Joints = scene.WideJoints ? bin.Accessor(data.Joints16, kGlUnsignedShort, 4, "VEC4", kGlArrayBuffer, false)
                                 : bin.Accessor(data.Joints8, kGlUnsignedByte, 4, "VEC4", kGlArrayBuffer, false);
  data.Weight = bin.Accessor(data.Weights, kGlFloat, 4, "VEC4", kGlArrayBuffer, false);
  // 65535 itself would be the primitive restart value
  if (!scene.WideIndices) data.NarrowIndices.assign(scene.Indices.begin(), scene.Indices.end());
  // Wide indices are laid out from the scene's own vector, so `scene` must also stay in place
  // until the chunk is filled.
  data.Indices = scene.WideIndices
                     ? bin.Accessor(scene.Indices, kGlUnsignedInt, 1, "SCALAR", kGlElementArrayBuffer, false)
                     : bin.Accessor(data.NarrowIndices, kGlUnsignedShort, 1, "SCALAR", kGlElementArrayBuffer, false);
  // glTF matrices are column by column, which puts the translation in elements 12 to 14.
  for (const TVec3d& t : scene.IbmTranslations)
    data.InverseBinds.insert(data.InverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(t.x),
                                                       static_cast<float>(t.y), static_cast<float>(t.z), 1});
  data.InverseBind = bin.Accessor(data.InverseBinds, kGlFloat, 16, "MAT4", kGlNoTarget, false);
}

void WriteAsset(TJsonWriter& json) {
  json.Key("asset");
  json.BeginObject();
  json.Key("version");
  json.String("2.0");
  json.Key("generator");
  json.String("MarloModel v.1.0");
  json.EndObject();
  json.Key("extensionsUsed");
  json.BeginArray();
  json.String("KHR_materials_unlit");
  json.EndArray();
  json.Key("scene");
  json.Integer(0);
  json.Key("scenes");
  json.BeginArray();
  json.BeginObject();
  json.Key("nodes");
  json.BeginArray();
  json.Integer(0);
  json.Integer(1);
  json.EndArray();
  json.EndObject();
  json.EndArray();
}

namespace {

void WriteVec3(TJsonWriter& json, const TVec3d& v) {
  json.BeginArray();
  json.Number(static_cast<float>(v.x));
  json.Number(static_cast<float>(v.y));
  json.Number(static_cast<float>(v.z));
  json.EndArray();
}

}  // namespace

void WriteNodes(TJsonWriter& json, const TGltfScene& scene) {
  static const TJsonName kName("name"), kTranslation("translation"), kChildren("children");
  json.Key("nodes");
  json.BeginArray();
  for (size_t n = 0; n < scene.Nodes.size(); ++n) {
    const TGltfNode& node = scene.Nodes[n];
    json.BeginObject();
    json.Key(kName);
    json.String(node.Name);
    // Only node 0 carries the mesh and its skin.
    if (n == 0) {
      json.Key("mesh");
      json.Integer(0);
      json.Key("skin");
      json.Integer(0);
    }
    if (node.HasTranslation) {
      json.Key(kTranslation);
      WriteVec3(json, node.Translation);
    }
    // glTF does not allow an empty children array, so a leaf leaves the key out.
    if (!node.Children.empty()) {
      json.Key(kChildren);
      json.BeginArray();
      for (const uint32_t c : node.Children) json.Integer(c);
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

void WriteSkin(TJsonWriter& json, const TGltfScene& scene, const TGltfMeshData& mesh) {
  json.Key("skins");
  json.BeginArray();
  json.BeginObject();
  json.Key("inverseBindMatrices");
  json.Integer(int64_t(mesh.InverseBind));
  json.Key("skeleton");
  json.Integer(1);
  json.Key("joints");
  json.BeginArray();
  // The order matters: a vertex's joint number is a position in this list, not a node number, and
  // the inverse bind matrices follow the same order.
  for (const uint32_t j : scene.JointNodes) json.Integer(j);
  json.EndArray();
  json.EndObject();
  json.EndArray();
}

void WriteMesh(TJsonWriter& json, const TGltfMeshData& mesh) {
  json.Key("meshes");
  json.BeginArray();
  json.BeginObject();
  json.Key("primitives");
  json.BeginArray();
  json.BeginObject();
  json.Key("attributes");
  json.BeginObject();
  json.Key("POSITION");
  json.Integer(int64_t(mesh.Position));
  json.Key("TEXCOORD_0");
  json.Integer(int64_t(mesh.Texcoord));
  json.Key("JOINTS_0");
  json.Integer(int64_t(mesh.Joints));
  json.Key("WEIGHTS_0");
  json.Integer(int64_t(mesh.Weight));
  json.EndObject();
  json.Key("indices");
  json.Integer(int64_t(mesh.Indices));
  json.Key("material");
  json.Integer(0);
  // no "mode": kGlTriangles is the default
  json.EndObject();
  json.EndArray();
  json.EndObject();
  json.EndArray();
}

void WriteMaterial(TJsonWriter& json, bool textured) {
  json.Key("materials");
  json.BeginArray();
  json.BeginObject();
  json.Key("pbrMetallicRoughness");
  json.BeginObject();
  // Texture 0 exists only if WriteImage is called too, so `textured` must agree with that.
  if (textured) {
    json.Key("baseColorTexture");
    json.BeginObject();
    json.Key("index");
    json.Integer(0);
    json.EndObject();
  }
  // Left out, the factor would be 1, full metal, in viewers that ignore the unlit extension.
  json.Key("metallicFactor");
  json.Integer(0);
  json.EndObject();
  json.Key("doubleSided");
  json.Bool(true);
  json.Key("extensions");
  json.BeginObject();
  json.Key("KHR_materials_unlit");
  json.BeginObject();
  json.EndObject();
  json.EndObject();
  json.EndObject();
  json.EndArray();
}

void WriteImage(TJsonWriter& json, size_t imageView) {
  json.Key("textures");
  json.BeginArray();
  json.BeginObject();
  json.Key("source");
  json.Integer(0);
  json.EndObject();
  json.EndArray();
  json.Key("images");
  json.BeginArray();
  json.BeginObject();
  json.Key("bufferView");
  json.Integer(int64_t(imageView));
  json.Key("mimeType");
  json.String("image/png");
  json.EndObject();
  json.EndArray();
}
