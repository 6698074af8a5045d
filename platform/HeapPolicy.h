#pragma once

// Keeps the memory of freed tables for the next ones instead of handing it back to
// the system. A load builds megabytes of tables and a model's tables are freed
// when the next one replaces them; memory handed back is handed out again as new
// pages, which the system zeroes and maps one by one, and at the format's limits
// that doubles the time of a load. Kept: blocks below 32 MiB come from the heap,
// and up to 64 MiB of freed heap stays with the process. The program sets this
// first thing at start-up.
void KeepFreedMemoryForReuse();
