#pragma once
// Seeded random events on the two mode windows through their real widgets:
// clicks on buttons, lines, tabs and bars, drags on the view, keys to the
// focused control, the popup menu's entries (all but "Exit") and dialogs that
// answer at random, valid or not. After every event the document's tables and
// the lists on screen are checked; at the end every edit is undone, which must
// give the starting file's bytes, and redone, which must give the last ones.
// The same seed gives the same events, so a failure replays from its seed.
#include <cstdint>
#include <string>

enum class TMonkeyWindow { kModeller, kAnimate };

struct TMonkeyResult {
  long Events = 0;        // events made, the failing one included
  bool Failed = false;
  long FailedEvent = -1;  // counted from 0; -1 for the final undo and redo
  std::string What;       // the broken rule, with the last events before it
};

// Runs `events` events on a fresh window opened on the example files.
// Needs a QApplication and a display.
TMonkeyResult RunMonkey(TMonkeyWindow window, uint64_t seed, long events);

const char* MonkeyWindowName(TMonkeyWindow window);
