/*
 * Replaces the global operator new and delete so that memory taken through them is counted, with
 * the bytes now in use and their peak kept in two atomics. Blocks are measured by
 * malloc_usable_size both when taken and when released, so the sums balance without a header on
 * the block. Direct malloc calls are not counted.
 */
#include "support/CountingHeap.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void* Counted(void* p) {
  if (!p) return nullptr;
  const std::size_t size = malloc_usable_size(p);
  const std::size_t now = inUse.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t high = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads high. With now at 1064 and high at 1000, another thread storing 1100
  // makes the exchange fail, and the loop ends because 1064 is no longer above the peak.
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
  return p;
}

void* Allocate(std::size_t size) {
  // operator new(0) must still return a distinct block
  void* p = Counted(std::malloc(size ? size : 1));
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  void* p = nullptr;
  // posix_memalign refuses alignments below the size of a pointer, so 4 becomes 8 on a 64-bit
  // system.
  const std::size_t alignment = std::max(static_cast<std::size_t>(align), sizeof(void*));
  if (posix_memalign(&p, alignment, size ? size : 1) != 0) throw std::bad_alloc();
  return Counted(p);
}

void Release(void* p) {
  if (!p) return;
  // The size must be read before free, while the block is still valid.
  inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

namespace countingheap {

std::size_t InUse() { return inUse.load(std::memory_order_relaxed); }
std::size_t Peak() { return peak.load(std::memory_order_relaxed); }
// The peak restarts from what is in use, not from zero, so Peak() less that amount is the later
// growth.
void ResetPeak() { peak.store(InUse(), std::memory_order_relaxed); }

}  // namespace countingheap

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }

// Every form can end in Release, because free accepts blocks from both malloc and posix_memalign.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
