#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>

namespace {
// Set on the pool's own threads and while a caller runs a job, so that a job
// started from inside a chunk runs inline instead of waiting for itself.
thread_local bool tInsideJob = false;
}  // namespace

TWorkerPool::TWorkerPool(unsigned workers) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// The cores this process may run on: `taskset` and cpusets narrow them, which
// hardware_concurrency does not see.
static unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

TWorkerPool& TWorkerPool::Shared() {
  static TWorkerPool pool(std::min(15u, UsableCores() - 1));
  return pool;
}

void TWorkerPool::TakeChunks() {
  for (;;) {
    size_t chunk;
    {
      std::lock_guard lock(mutex_);
      if (nextChunk_ >= chunks_ || failure_) return;
      chunk = nextChunk_++;
    }
    try {
      (*job_)(chunk);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void TWorkerPool::WorkerLoop() {
  tInsideJob = true;
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (openLanes_ == 0) continue;
      --openLanes_;
      ++busyWorkers_;
    }
    TakeChunks();
    {
      std::lock_guard lock(mutex_);
      --busyWorkers_;
    }
    done_.notify_one();
  }
}

void TWorkerPool::Run(size_t chunks, const std::function<void(size_t)>& job, unsigned lanes) {
  if (chunks == 0) return;
  // workers beyond the chunks would only wake to find nothing
  const size_t workers = std::min({threads_.size(), size_t{std::max(lanes, 1u)} - 1, chunks - 1});
  if (tInsideJob || workers == 0) {
    for (size_t i = 0; i < chunks; ++i) job(i);
    return;
  }
  std::lock_guard caller(callerMutex_);
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    chunks_ = chunks;
    nextChunk_ = 0;
    failure_ = nullptr;
    openLanes_ = workers;
    ++generation_;
  }
  if (workers == threads_.size()) {
    wake_.notify_all();
  } else {
    for (size_t i = 0; i < workers; ++i) wake_.notify_one();
  }
  tInsideJob = true;
  TakeChunks();
  tInsideJob = false;
  std::exception_ptr failure;
  {
    // every chunk has been taken; wait for the workers still inside one
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busyWorkers_ == 0; });
    job_ = nullptr;
    chunks_ = 0;
    failure = failure_;
    failure_ = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}
