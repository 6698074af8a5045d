#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Spreads a job of independent chunks over the machine's cores. The calling
// thread takes chunks too, so a pool without workers runs the job inline. Each
// chunk must write only what is its own; then the result is the same however
// the chunks fall to the threads, and the same as running them one by one.
//
// One job runs at a time: a second caller waits for the first. A job started
// from inside a chunk runs inline. An exception thrown by a chunk ends the job
// after the chunks already taken, and the first one is thrown again to the caller.
//
// Waking costs the waker a system call a thread, so the caller wakes at most
// two workers and starts on the chunks; each worker that joins wakes up to two
// more while chunks are left. Nobody spins: a worker with nothing to do sleeps
// on a condition variable. On a busy machine a woken worker may find no core
// free until the job is done; the pool counts the workers that came in time and
// wakes no more than that next time, one more after a job that every woken
// worker joined, so the lanes follow the cores that are really free.
class TWorkerPool {
 public:
  explicit TWorkerPool(unsigned workers);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // The pool of the process: one worker fewer than the cores it may use, at most 15 workers.
  static TWorkerPool& Shared();

  // Threads that take chunks of a job, the caller included.
  unsigned Lanes() const { return static_cast<unsigned>(threads_.size()) + 1; }

  // The workers the next job may wake: Lanes() - 1 at first, fewer after jobs
  // some woken worker came too late for.
  unsigned WakeLimit() const;

  // Calls job(i) for every i in [0, chunks) and returns when all calls are done,
  // on at most `lanes` threads, the caller included. A short job of a few large
  // chunks is done sooner on a few lanes than on every core: each thread woken
  // adds its wake-up to the job, and copies at the same time share the memory.
  void Run(size_t chunks, const std::function<void(size_t)>& job, unsigned lanes = ~0u);

 private:
  void WorkerLoop();
  // Takes chunks until none is left; returns how many it took.
  size_t TakeChunks();
  // Wakes up to two of the workers still asleep that may join; called with mutex_ held.
  void WakeMoreLocked();

  std::vector<std::thread> threads_;
  std::mutex callerMutex_;  // one job at a time
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t chunks_ = 0;
  size_t nextChunk_ = 0;     // guarded by mutex_
  size_t busyWorkers_ = 0;   // workers inside the current job
  size_t openLanes_ = 0;     // workers that may still join the current job
  size_t wokenLanes_ = 0;    // wake-ups sent for the current job
  size_t joined_ = 0;        // workers that took a chunk of the current job
  size_t wakeLimit_ = 0;     // see WakeLimit
  unsigned long generation_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
};
