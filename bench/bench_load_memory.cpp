// What a RIG load allocates beside the size of the file, for the files whose
// records are smallest: 255 body parts x 255 tags without key frames, and the same
// tags with 64 key frames each that turn no bone. Reported as counters: the heap
// the loaded tables hold (glibc's count of bytes in use, the fixed tables of an
// empty model taken off) per byte of the file. Run in Release without sanitizers:
// their allocator keeps glibc's count still.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "files/RigFile.h"
#include "support/SampleModels.h"

namespace {

std::vector<uint8_t> ManyTags(int keyFrames) {
  TAnimData anim;
  MakeSmallAnim(anim);
  anim.AnimBodyPartCount = 255;
  for (int p = 0; p < 255; ++p) {
    anim.AnimBodyPartNames[p] = "P" + std::to_string(p);
    anim.TagCounts[p] = 255;
    for (int t = 0; t < 255; ++t) {
      auto tag = std::make_unique<TTag>();
      tag->Duration = 65535;
      tag->KeyFrameCount = uint16_t(keyFrames);
      for (int k = 0; k < keyFrames; ++k) tag->KeyFrames[k].Time = k;
      anim.Tag(p, t) = std::move(tag);
    }
  }
  return EncodeRig(anim);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void LoadBytes(benchmark::State& state, const std::vector<uint8_t>& file) {
  double perByte = 0;
  for (auto _ : state) {
    auto empty = std::make_unique<TAnimData>();
    const size_t before = HeapInUse();
    if (!ParseModelFile(file, *empty)) state.SkipWithError("not read");
    perByte = double(HeapInUse() - before) / double(file.size());
  }
  state.counters["file_MB"] = double(file.size()) / 1e6;
  state.counters["heap_per_file_byte"] = perByte;
}

void BM_RigLoadMemory_EmptyTags(benchmark::State& state) { LoadBytes(state, ManyTags(0)); }
BENCHMARK(BM_RigLoadMemory_EmptyTags)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RigLoadMemory_EmptyKeyFrames(benchmark::State& state) { LoadBytes(state, ManyTags(64)); }
BENCHMARK(BM_RigLoadMemory_EmptyKeyFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
