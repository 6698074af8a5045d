#pragma once
#include <atomic>
#include <cstdint>
#include <exception>

// The user cancelled a long piece of work; it ends the command without a message.
class TCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelled"; }
};

// How far a long piece of work has come, and whether the user wants it to stop.
// The work reports from any thread; the window's thread reads it to show a
// progress bar and asks for the stop.
class TProgress {
 public:
  // `done` of `total` (total 0: not known). Throws TCancelled once the user has
  // asked for the stop, so that the work ends at its next report.
  void Report(int64_t done, int64_t total) {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    if (cancelled_.load(std::memory_order_relaxed)) throw TCancelled();
  }
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  int64_t Done() const { return done_.load(std::memory_order_relaxed); }
  int64_t Total() const { return total_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> done_{0}, total_{0};
  std::atomic<bool> cancelled_{false};
};
