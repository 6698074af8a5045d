#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "files/GlbWriter.h"
#include "files/GltfCodes.h"

// The glTF file's one buffer, its BIN chunk: its views and accessors laid out
// first, the chunk's bytes streamed in the order of the views once the JSON is
// written.

struct TGltfView {
  size_t Offset, Size;
  int Target;  // kGlArrayBuffer, kGlElementArrayBuffer or kGlNoTarget
};

struct TGltfAccessor {
  size_t View;
  size_t ByteOffset;  // in the view
  int ComponentType;  // kGlUnsignedByte, kGlUnsignedShort, kGlUnsignedInt or kGlFloat
  size_t Count;
  const char* Type;
  std::vector<double> Min, Max;  // empty: not written
};

class TBinLayout {
 public:
  // a view of `size` bytes at a 4-byte boundary; returns its index
  size_t View(size_t size, int target);
  // a view of bytes held until the chunk is written: they must outlive WriteHeld
  size_t Held(std::span<const uint8_t> data, int target);
  // an accessor of values held until the chunk is filled, with bounds when asked
  template <typename T>
  size_t Accessor(const std::vector<T>& values, int componentType, int components, const char* type, int target,
                  bool bounds) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T));
    TGltfAccessor accessor{Held(bytes, target), 0, componentType, values.size() / components, type, {}, {}};
    if (bounds) {
      accessor.Min.assign(components, INFINITY);
      accessor.Max.assign(components, -INFINITY);
      for (size_t i = 0; i < values.size(); ++i) {
        const double v = double(values[i]);
        accessor.Min[i % components] = std::min(accessor.Min[i % components], v);
        accessor.Max[i % components] = std::max(accessor.Max[i % components], v);
      }
    }
    return Add(std::move(accessor));
  }
  size_t Add(TGltfAccessor accessor);
  size_t Bytes() const { return bytes_; }
  const std::vector<TGltfView>& Views() const { return views_; }
  const std::vector<TGltfAccessor>& Accessors() const { return accessors_; }
  bool IsHeld(size_t view) const { return view < held_.size() && held_[view].data(); }
  // the held bytes of view `view`, after the zeros up to it
  void WriteHeld(TGlbStream& out, size_t view) const;

 private:
  size_t bytes_ = 0;
  std::vector<TGltfView> views_;
  std::vector<TGltfAccessor> accessors_;
  std::vector<std::span<const uint8_t>> held_;  // per view; null where the caller writes it
};

// "accessors", "bufferViews" and "buffers" of the layout.
void WriteBuffers(TJsonWriter& json, const TBinLayout& bin);
