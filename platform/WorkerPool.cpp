#include "platform/WorkerPool.h"

#include <sched.h>

#include <algorithm>

namespace {
// Set on the pool's own threads and while a caller runs a job, so that a job
// started from inside a chunk runs inline instead of waiting for itself.
thread_local bool tInsideJob = false;
}  // namespace

TWorkerPool::TWorkerPool(unsigned workers) : wakeLimit_(workers) {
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

unsigned TWorkerPool::WakeLimit() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(wakeLimit_);
}

void TWorkerPool::WakeMoreLocked() {
  // the workers asleep that may still join, less the wake-ups on their way
  for (int i = 0; i < 2 && wokenLanes_ < openLanes_ + joined_ && nextChunk_ < chunks_; ++i) {
    ++wokenLanes_;
    wake_.notify_one();
  }
}

size_t TWorkerPool::TakeChunks() {
  for (size_t taken = 0;; ++taken) {
    size_t chunk;
    {
      std::lock_guard lock(mutex_);
      if (nextChunk_ >= chunks_ || failure_) return taken;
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
      // a worker that comes after the last chunk was taken has come too late
      if (openLanes_ == 0 || nextChunk_ >= chunks_) continue;
      --openLanes_;
      ++busyWorkers_;
      ++joined_;
      WakeMoreLocked();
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
  const size_t asked = std::min({threads_.size(), size_t{std::max(lanes, 1u)} - 1, chunks - 1});
  if (tInsideJob || asked == 0) {
    for (size_t i = 0; i < chunks; ++i) job(i);
    return;
  }
  std::lock_guard caller(callerMutex_);
  size_t workers;
  {
    std::lock_guard lock(mutex_);
    workers = std::min(asked, wakeLimit_);
    if (workers == 0) {
      // the last jobs found no worker in time: this one tries one again
      wakeLimit_ = 1;
    }
  }
  if (workers == 0) {
    struct TInside {
      TInside() { tInsideJob = true; }
      ~TInside() { tInsideJob = false; }
    } inside;
    for (size_t i = 0; i < chunks; ++i) job(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    chunks_ = chunks;
    nextChunk_ = 0;
    failure_ = nullptr;
    openLanes_ = workers;
    wokenLanes_ = 0;
    joined_ = 0;
    ++generation_;
    WakeMoreLocked();
  }
  tInsideJob = true;
  TakeChunks();
  tInsideJob = false;
  std::exception_ptr failure;
  {
    // every chunk has been taken; wait for the workers still inside one
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busyWorkers_ == 0; });
    // the workers asked for that came in time, and one more if all of them did
    if (joined_ < workers) wakeLimit_ = joined_;
    else if (workers == wakeLimit_) wakeLimit_ = std::min(threads_.size(), workers + 1);
    openLanes_ = 0;
    job_ = nullptr;
    chunks_ = 0;
    failure = failure_;
    failure_ = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}
