#pragma once
// The heap that operator new hands out, counted: a program that links
// CountingHeap.cpp replaces the global operator new and delete with ones that
// forward to malloc and free and keep a running total of the blocks' usable sizes
// (what malloc_usable_size reports: the request rounded up to the allocator's
// unit). Link it into a program of its own: the replacement is global.
#include <cstddef>

namespace countingheap {

// Bytes in blocks from operator new that are not yet deleted.
std::size_t InUse();
// The highest InUse() since the last ResetPeak().
std::size_t Peak();
void ResetPeak();

}  // namespace countingheap
