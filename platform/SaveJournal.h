#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class Dialogs;

// The journal of saves that write a file in place: one small file for each such save
// under the user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config), in
// "MarloModel/in-place-saves", so that the next start finds a save that was cut short
// wherever its file lies.
//
// An entry names the target and a complete, flushed copy of the new bytes beside it
// (a ".marlo-save-<pid>-<n>.tmp" file). It is flushed after the copy is and before the
// target's first byte changes, and removed once the target is whole and flushed and the
// copy is gone. An entry of a process that no longer runs therefore means: the target
// may be broken, and the copy holds what that save was writing. Entries are named
// "<pid>-<n>" after the process that writes them and hold the two full paths, each
// ended by a zero byte.

struct TInterruptedSave {
  std::string Target;  // full paths
  std::string Copy;
};

// The folder of the entries; empty where the user has no configuration folder.
std::string SaveJournalFolder();

// `path` as a full path: a relative one counts from the working folder.
std::string FullPath(const std::string& path);

// One entry of this process, removed with the object unless kept.
class TSaveJournalEntry {
 public:
  // Writes and flushes the entry (relative paths count from the working folder).
  // Where it cannot be written the object stays empty and the save goes on without
  // one: the copy then only lasts while this process runs.
  TSaveJournalEntry(const std::string& target, const std::string& copy);
  ~TSaveJournalEntry() { Remove(); }
  TSaveJournalEntry(const TSaveJournalEntry&) = delete;
  TSaveJournalEntry& operator=(const TSaveJournalEntry&) = delete;

  bool Written() const { return !path_.empty(); }
  void Remove();
  // The copy is to outlive this save: the entry stays for the next start.
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// The interrupted saves of processes that no longer run whose copy still differs from
// the target, in the order of their entries' names. An entry whose copy is gone, or
// whose copy has the target's bytes (the save got that far), is taken away, with such
// a copy.
std::vector<TInterruptedSave> FindInterruptedSaves();

// Tells the user of each interrupted save, one message per copy:
// "An interrupted save left a complete copy of FILE in COPY".
void ReportInterruptedSaves(Dialogs& dialogs);

// After a save of `target` that succeeded: the entries naming the same file (by its
// path or as the same file) go, with their copies, which are out of date now; those of
// other running processes stay.
void DropSaveJournalEntries(const std::string& target);

// The files (device, inode) that entries name as copies: the clean-up of stale
// temporary files spares them.
std::vector<std::pair<dev_t, ino_t>> JournaledCopies();
