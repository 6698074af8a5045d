// What a RIG load allocates beside the size of the file, for the files whose
// records are smallest (support/EmptyRecordRigs.h): 255 body parts x 255 tags
// without key frames, the same tags with 64 key frames each that turn no bone, and
// with 256 key frames each (a file of 64 MiB). Reported as counters per byte of the
// file: heap_per_file_byte, the heap the loaded tables hold afterwards (glibc's
// count of bytes in use, malloc's own overhead included), and peak_per_file_byte,
// the highest growth of the blocks from operator new during the load
// (support/CountingHeap.h). The tables of an empty model are made before and not
// counted. Run in Release without sanitizers: their allocator keeps glibc's count
// still.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "files/RigFile.h"
#include "support/CountingHeap.h"
#include "support/EmptyRecordRigs.h"

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

void LoadBytes(benchmark::State& state, const std::vector<uint8_t>& file) {
  double held = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto empty = std::make_unique<TAnimData>();
    const size_t before = HeapInUse();
    const size_t countedBefore = countingheap::InUse();
    countingheap::ResetPeak();
    state.ResumeTiming();
    if (!ParseModelFile(file, *empty)) state.SkipWithError("not read");
    state.PauseTiming();
    held = double(HeapInUse() - before);
    peak = double(countingheap::Peak() - countedBefore);
    empty.reset();
    state.ResumeTiming();
  }
  const double size = double(file.size());
  state.counters["file_MB"] = size / 1e6;
  state.counters["heap_per_file_byte"] = held / size;
  state.counters["peak_per_file_byte"] = peak / size;
  state.counters["peak_MB"] = peak / 1e6;
}

void BM_RigLoadMemory_EmptyTags(benchmark::State& state) {
  LoadBytes(state, RigOfEmptyRecords(255, 255, 0));
}
BENCHMARK(BM_RigLoadMemory_EmptyTags)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RigLoadMemory_EmptyKeyFrames(benchmark::State& state) {
  LoadBytes(state, RigOfEmptyRecords(255, 255, 64));
}
BENCHMARK(BM_RigLoadMemory_EmptyKeyFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RigLoadMemory_64MiBEmptyKeyFrames(benchmark::State& state) {
  LoadBytes(state, RigOfEmptyRecords(255, 255, 256));
}
BENCHMARK(BM_RigLoadMemory_64MiBEmptyKeyFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
