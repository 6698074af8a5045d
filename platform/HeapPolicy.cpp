#include "platform/HeapPolicy.h"

#include <malloc.h>

void KeepFreedMemoryForReuse() {
  // a fixed threshold also ends glibc's own moving one, which starts at 128 KiB
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
