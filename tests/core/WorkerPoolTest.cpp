#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every chunk runs exactly once, for pools with and without workers, over many
// jobs in a row (a worker waking late must not take a chunk of the next job).
TEST(WorkerPool, EveryChunkRunsOnceInEveryJob) {
  for (unsigned workers : {0u, 1u, 3u}) {
    TWorkerPool pool(workers);
    EXPECT_EQ(pool.Lanes(), workers + 1);
    for (size_t chunks : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{64}}) {
      for (int round = 0; round < 200; ++round) {
        std::vector<std::atomic<int>> runs(chunks);
        pool.Run(chunks, [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < chunks; ++i)
          ASSERT_EQ(runs[i].load(), 1) << workers << " workers, chunk " << i << " of " << chunks;
      }
    }
  }
}

// The most chunks of a job of `chunks` that were inside at once, each held until
// all of them are (bounded, so that a fault fails instead of hanging).
int MostAtOnce(TWorkerPool& pool, int chunks) {
  std::atomic<int> inside{0}, most{0};
  pool.Run(size_t(chunks), [&](size_t) {
    const int now = ++inside;
    for (int m = most; m < now && !most.compare_exchange_weak(m, now);) {}
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (most < chunks && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    --inside;
  });
  return most.load();
}

// Jobs of chunks long enough for every woken worker to join, until the pool
// wakes all its workers again (bounded: a pool that never does fails).
void BringAllWorkersBack(TWorkerPool& pool) {
  for (int round = 0; round < 50 && pool.WakeLimit() < pool.Lanes() - 1; ++round)
    pool.Run(2 * pool.Lanes(), [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  ASSERT_EQ(pool.WakeLimit(), pool.Lanes() - 1);
}

TEST(WorkerPool, JobsReallySpreadOverTheWorkers) {
  TWorkerPool pool(2);
  EXPECT_EQ(MostAtOnce(pool, 3), 3);
}

// A job given fewer lanes than the pool has runs on no more threads than that,
// the caller's included, and still runs every chunk once; one lane is the caller.
TEST(WorkerPool, AJobRunsOnNoMoreLanesThanItIsGiven) {
  TWorkerPool pool(4);
  for (const unsigned lanes : {1u, 2u, 3u, 9u}) {
    for (int round = 0; round < 100; ++round) {
      std::mutex mutex;
      std::set<std::thread::id> threads;
      std::vector<std::atomic<int>> runs(32);
      pool.Run(runs.size(), [&](size_t i) {
        runs[i].fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(20));  // room for every lane to join
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }, lanes);
      for (auto& r : runs) ASSERT_EQ(r.load(), 1) << lanes << " lanes";
      ASSERT_LE(threads.size(), std::min(lanes, pool.Lanes())) << lanes << " lanes";
      if (lanes == 1) ASSERT_EQ(*threads.begin(), std::this_thread::get_id());
    }
  }
  // the pool takes all its lanes again afterwards, once its workers come in time
  BringAllWorkersBack(pool);
  EXPECT_EQ(MostAtOnce(pool, 5), 5);
}

// A pool whose woken workers found the job done wakes fewer next time; jobs
// that every woken worker joined bring the others back, one a job.
TEST(WorkerPool, WorkersThatCameTooLateAreNotWokenNextTime) {
  TWorkerPool pool(3);
  EXPECT_EQ(pool.WakeLimit(), 3u);
  // jobs the caller finishes before a woken worker can take a chunk
  bool fell = false;
  for (int round = 0; round < 200 && !fell; ++round) {
    std::vector<std::atomic<int>> runs(4);
    pool.Run(runs.size(), [&](size_t i) { runs[i].fetch_add(1); });
    for (auto& r : runs) ASSERT_EQ(r.load(), 1);
    fell = pool.WakeLimit() < 3;
  }
  EXPECT_TRUE(fell) << "workers that found nothing left kept being woken";
  BringAllWorkersBack(pool);
  EXPECT_EQ(MostAtOnce(pool, 4), 4);
}

TEST(WorkerPool, AJobInsideAChunkRunsInline) {
  TWorkerPool pool(2);
  std::vector<std::atomic<int>> runs(4 * 5);
  pool.Run(4, [&](size_t i) { pool.Run(5, [&](size_t j) { runs[i * 5 + j].fetch_add(1); }); });
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(WorkerPool, AThrowingChunkReachesTheCallerAndThePoolGoesOn) {
  TWorkerPool pool(3);
  EXPECT_THROW(pool.Run(50,
                        [](size_t i) {
                          if (i == 17) throw std::runtime_error("chunk 17");
                        }),
               std::runtime_error);
  std::atomic<int> runs{0};
  pool.Run(50, [&](size_t) { ++runs; });
  EXPECT_EQ(runs.load(), 50);
}

TEST(WorkerPool, TwoCallersTakeTurns) {
  TWorkerPool pool(2);
  std::atomic<int> total{0};
  auto caller = [&] {
    for (int round = 0; round < 100; ++round) pool.Run(8, [&](size_t) { ++total; });
  };
  std::thread other(caller);
  caller();
  other.join();
  EXPECT_EQ(total.load(), 2 * 100 * 8);
}

}  // namespace
