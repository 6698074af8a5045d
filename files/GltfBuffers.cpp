#include "files/GltfBuffers.h"

#include <cstring>

size_t TBinLayout::View(size_t size, int target) {
  const size_t offset = (bytes_ + 3) & ~size_t(3);
  views_.push_back({offset, size, target});
  bytes_ = offset + size;
  return views_.size() - 1;
}

size_t TBinLayout::Held(std::span<const uint8_t> data, int target) {
  const size_t view = View(data.size(), target);
  held_.resize(views_.size());
  held_[view] = data;
  return view;
}

size_t TBinLayout::Add(TGltfAccessor accessor) {
  accessors_.push_back(std::move(accessor));
  return accessors_.size() - 1;
}

void TBinLayout::WriteHeld(TGlbStream& out, size_t view) const {
  out.ZerosTo(views_[view].Offset);
  out.Put(held_[view]);
}

namespace {

void WriteAccessors(TJsonWriter& json, const TBinLayout& bin) {
  json.Key("accessors");
  json.BeginArray();
  for (const TGltfAccessor& a : bin.Accessors()) {
    json.BeginObject();
    json.Key("bufferView");
    json.Integer(int64_t(a.View));
    if (a.ByteOffset) {
      json.Key("byteOffset");
      json.Integer(int64_t(a.ByteOffset));
    }
    json.Key("componentType");
    json.Integer(a.ComponentType);
    json.Key("count");
    json.Integer(int64_t(a.Count));
    json.Key("type");
    json.String(a.Type);
    if (!a.Min.empty()) {
      json.Key("min");
      json.BeginArray();
      for (const double v : a.Min) json.Number(v);
      json.EndArray();
      json.Key("max");
      json.BeginArray();
      for (const double v : a.Max) json.Number(v);
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

void WriteViews(TJsonWriter& json, const TBinLayout& bin) {
  json.Key("bufferViews");
  json.BeginArray();
  for (const TGltfView& view : bin.Views()) {
    json.BeginObject();
    json.Key("buffer");
    json.Integer(0);
    json.Key("byteOffset");
    json.Integer(int64_t(view.Offset));
    json.Key("byteLength");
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
  json.Integer(int64_t(bin.Bytes()));
  json.EndObject();
  json.EndArray();
}
