#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
  uint32_t View;
  uint32_t ByteOffset;  // in the view
  int ComponentType;    // kGlUnsignedByte, kGlUnsignedShort, kGlUnsignedInt or kGlFloat
  uint32_t Count;
  const char* Type;
  uint32_t Bounds = UINT32_MAX;  // its min and max in TBinLayout::Bounds; UINT32_MAX: not written
};

// An accessor's min and max, per component.
struct TGltfBounds {
  std::vector<double> Min, Max;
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
    TGltfAccessor accessor{uint32_t(Held(bytes, target)), 0, componentType, uint32_t(values.size() / components),
                           type};
    if (bounds) {
      TGltfBounds& b = bounds_.emplace_back();
      b.Min.assign(components, INFINITY);
      b.Max.assign(components, -INFINITY);
      for (size_t i = 0; i < values.size(); ++i) {
        const double v = double(values[i]);
        b.Min[i % components] = std::min(b.Min[i % components], v);
        b.Max[i % components] = std::max(b.Max[i % components], v);
      }
      accessor.Bounds = uint32_t(bounds_.size() - 1);
    }
    return Add(accessor);
  }
  size_t Add(const TGltfAccessor& accessor);
  // room for this many more accessors, so that a long run of Add does not move them
  void ReserveAccessors(size_t more) { accessors_.reserve(accessors_.size() + more); }
  size_t Bytes() const { return bytes_; }
  const std::vector<TGltfView>& Views() const { return views_; }
  const std::vector<TGltfAccessor>& Accessors() const { return accessors_; }
  const std::vector<TGltfBounds>& Bounds() const { return bounds_; }
  bool IsHeld(size_t view) const { return view < held_.size() && held_[view].data(); }
  // the held bytes of view `view`, after the zeros up to it
  void WriteHeld(TGlbStream& out, size_t view) const;

 private:
  size_t bytes_ = 0;
  std::vector<TGltfView> views_;
  std::vector<TGltfAccessor> accessors_;
  std::vector<TGltfBounds> bounds_;
  std::vector<std::span<const uint8_t>> held_;  // per view; null where the caller writes it
};

// "accessors", "bufferViews" and "buffers" of the layout.
void WriteBuffers(TJsonWriter& json, const TBinLayout& bin);
