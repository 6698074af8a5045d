#pragma once
#include <cstdint>
#include <span>
#include <string>

// Makes `bytes` the whole content of the file at `path`. It decides as a plain open
// for writing would, and keeps the previous file whenever it can.
//
// - A target the user may not write, or a folder, is refused and left as it was.
//   Root may write every file, just as a plain open lets it.
// - A symbolic link stays a link: the file it names gets the bytes (a dangling link's
//   file is made), and a relative link counts from the link's own folder.
// - The usual route writes a new file in the target's folder, flushes it to disk and
//   renames it over the target, then flushes the folder so the rename survives a power
//   cut. A failure at any step leaves the previous file byte for byte as it was. The
//   new file gets the old one's owner, group and permission bits first.
// - Where that route would change what a plain open keeps, the file is written in
//   place (truncated, written, flushed, its size checked): a file with more than one
//   name, so every name sees the new bytes; a writable file in a folder the user may
//   not write; an owner or group the user cannot give a new file; a device or a pipe.
//   A failure there leaves the bytes written before it, as a plain write would.
//
// No temporary file is ever left behind. A failure throws TIoError with the user's
// text ("File not found", "File access denied", "Disk full", ...).
//
// A save that was cut short (kill -9, a power cut) leaves its temporary file,
// ".marlo-save-<pid>-<n>.tmp"; the next save into that folder removes those of
// processes that no longer run.
void WriteFileSafely(const std::string& path, std::span<const uint8_t> bytes);

// Removes the temporary files of processes that no longer run from `folder`:
// regular files named ".marlo-save-<pid>-<n>.tmp" only, never those of a running
// process (this one included).
void RemoveStaleTemporaries(const std::string& folder);
