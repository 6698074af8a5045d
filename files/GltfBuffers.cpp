/*
 * Keeps the running layout of the file's one buffer and turns the finished layout into JSON. Views
 * are appended at rising offsets, and accessors point at them by index. The JSON half reads those
 * lists without changing them. It prints offsets and the total length, so the views and accessors
 * have to be in place before WriteBuffers runs.
 */
#include "files/GltfBuffers.h"

#include <cstring>
#include <string_view>

// Rounds the end of the previous view up to a multiple of 4: with bytes_ at 10 the offset is 12,
// and a size of 5 moves bytes_ to 17. The end itself is not padded.
size_t TBinLayout::View(size_t size, int target) {
  const size_t offset = (bytes_ + 3) & ~size_t(3);
  views_.push_back({offset, size, target});
  bytes_ = offset + size;
  return views_.size() - 1;
}

size_t TBinLayout::Held(std::span<const uint8_t> data, int target) {
  const size_t view = View(data.size(), target);
  // View has just grown views_, so the resize reaches the new index and gives null spans to views
  // added without bytes, which IsHeld tells apart by that null.
  held_.resize(views_.size());
  held_[view] = data;
  return view;
}

size_t TBinLayout::Add(const TGltfAccessor& accessor) {
  accessors_.push_back(accessor);
  return accessors_.size() - 1;
}

void TBinLayout::WriteHeld(TGlbStream& out, size_t view) const {
  out.ZerosTo(views_[view].Offset);
  out.Put(held_[view]);
}

namespace {

// the names of the entries written once per accessor and view
struct TBufferNames {
  TJsonName BufferView{"bufferView"}, ByteOffset{"byteOffset"}, ComponentType{"componentType"}, Count{"count"},
      Type{"type"}, Buffer{"buffer"}, ByteLength{"byteLength"}, Vec4{"VEC4"};
};
const TBufferNames& Names() {
  static const TBufferNames names;
  return names;
}

void WriteAccessors(TJsonWriter& json, const TBinLayout& bin) {
  const TBufferNames& n = Names();
  json.Key("accessors");
  json.BeginArray();
  for (const TGltfAccessor& a : bin.Accessors()) {
    json.BeginObject();
    json.Key(n.BufferView);
    json.Integer(int64_t(a.View));
    // An absent byteOffset means 0 in glTF, so the zero is left out.
    if (a.ByteOffset) {
      json.Key(n.ByteOffset);
      json.Integer(int64_t(a.ByteOffset));
    }
    json.Key(n.ComponentType);
    json.Integer(a.ComponentType);
    json.Key(n.Count);
    json.Integer(int64_t(a.Count));
    json.Key(n.Type);
    // the rotations' type, by far the most written
    if (std::string_view(a.Type) == "VEC4")
      json.String(n.Vec4);
    else
      json.String(a.Type);
    if (a.Bounds != UINT32_MAX) {
      const TGltfBounds& bounds = bin.Bounds()[a.Bounds];
      json.Key("min");
      json.BeginArray();
      for (const double v : bounds.Min) json.Number(v);
      json.EndArray();
      json.Key("max");
      json.BeginArray();
      for (const double v : bounds.Max) json.Number(v);
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

void WriteViews(TJsonWriter& json, const TBinLayout& bin) {
  const TBufferNames& n = Names();
  json.Key("bufferViews");
  json.BeginArray();
  for (const TGltfView& view : bin.Views()) {
    json.BeginObject();
    json.Key(n.Buffer);
    // The index of the single entry WriteBuffers puts in "buffers".
    json.Integer(0);
    json.Key(n.ByteOffset);
    json.Integer(int64_t(view.Offset));
    json.Key(n.ByteLength);
    json.Integer(int64_t(view.Size));
    if (view.Target != kGlNoTarget) {
      json.Key("target");
      json.Integer(view.Target);
    }
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

void WriteBuffers(TJsonWriter& json, const TBinLayout& bin) {
  WriteAccessors(json, bin);
  WriteViews(json, bin);
  json.Key("buffers");
  json.BeginArray();
  json.BeginObject();
  json.Key("byteLength");
  // The entry has no uri, which in a GLB makes it stand for the BIN chunk.
  json.Integer(int64_t(bin.Bytes()));
  json.EndObject();
  json.EndArray();
}
