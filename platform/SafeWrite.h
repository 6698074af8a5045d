#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The refusal of a named pipe that no program reads from.
inline constexpr const char* kPipeWithoutReader = "The file is a named pipe that no program is reading from";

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
//   place: a file with more than one name, so every name sees the new bytes; a writable
//   file in a folder the user may not write; an owner or group the user cannot give a
//   new file; a device or a pipe (which take the bytes as they come).
// - A regular file written in place keeps its old bytes until the new ones fit: the
//   file-size limit is checked and the blocks for the new size are claimed first, so a
//   full disk or the limit fails with the file as it was. Where the folder takes a new
//   file, the new bytes go to a complete, flushed copy beside the target before the
//   target changes, and the journal of platform/SaveJournal.h names it; it goes once the
//   target is whole. A kill then leaves the old file, the new one, or a broken target
//   and a complete copy, which the next start tells the user of.
// - A write in place that fails past its first byte says so: "FILE was overwritten in
//   place and is incomplete: Disk full", adding ". A complete copy is in COPY" where
//   there is one; that copy and its journal entry stay.
//
// No temporary file is left behind but such a copy. A failure throws TIoError with the
// user's text ("File not found", "File access denied", "Disk full", ...).
//
// A save that was cut short (kill -9, a power cut) leaves its temporary file,
// ".marlo-save-<pid>-<n>.tmp"; the next save into that folder removes those of
// processes that no longer run, but not the copies the journal names.
void WriteFileSafely(const std::string& path, std::span<const uint8_t> bytes);

// Takes the pieces of a file, in order.
using TByteSink = std::function<void(std::span<const uint8_t>)>;

// The same save for a file of `size` bytes made piece by piece: `produce` hands
// them to the sink it is given, and throws to stop the save (the previous file
// stays as it was). The usual route writes the pieces to the new file as they come;
// where the file is written in place, they are gathered first and written as above.
// Pieces that do not add up to `size` are a logic_error.
void WriteFileSafely(const std::string& path, uint64_t size, const std::function<void(const TByteSink&)>& produce);

// Removes the temporary files of processes that no longer run from `folder`:
// regular files named ".marlo-save-<pid>-<n>.tmp" only, never those of a running
// process (this one included), nor the copies the journal of saves in place names.
void RemoveStaleTemporaries(const std::string& folder);

// The process id in a temporary file's name ".marlo-save-<pid>-<n>.tmp"; 0 when the
// name is not one of ours.
pid_t TemporaryFileOwner(std::string_view name);
