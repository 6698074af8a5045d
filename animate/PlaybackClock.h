#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/AnimData.h"

// Playing the open tag in real time: the position follows the time elapsed since
// the start, not the number of frames drawn, so a slow frame skips ahead instead
// of slowing the tag down. The caller passes the time in; tests drive it by hand.
//
// Positions are whole milliseconds from 0 to `end` (the position bar's maximum).
// Looping, the tag's end is its start again: a tag of `end` ms repeats every `end`
// ms, so the position runs 0 .. end-1 and wraps. Not looping, it stops at `end`.
class TPlaybackClock {
 public:
  using TClock = std::chrono::steady_clock;

  struct TFrame {
    int32_t Position = 0;
    bool Ended = false;  // not looping and the end is reached: playing stops here
  };

  // Starts playing at `position` at time `now`. A start at (or past) the end
  // begins again at 0, as does any start outside 0 .. end. A tag of length 0 or
  // less has nothing to play: Start refuses and returns false.
  bool Start(int32_t position, int32_t end, bool loop, TClock::time_point now);
  void Stop() { playing_ = false; }
  bool Playing() const { return playing_; }

  // The position at time `now`; a time before the start counts as the start.
  TFrame At(TClock::time_point now) const;

  // Loop switched while playing: the tag goes on from where it is at `now`.
  void SetLoop(bool loop, TClock::time_point now);

 private:
  bool playing_ = false;
  bool loop_ = true;
  int32_t from_ = 0;
  int32_t end_ = 0;
  TClock::time_point started_{};
};

// ---- stepping along the tag with the keys

// Where Ctrl+Left and Ctrl+Right go: the time of the nearest key frame before
// (after) `position` among the key frames in use whose times lie within
// 0 .. end; `position` itself when there is none.
int32_t PreviousKeyFrameTime(const TTag& tag, int32_t position, int32_t end);
int32_t NextKeyFrameTime(const TTag& tag, int32_t position, int32_t end);

// A step of `delta` ms, kept within 0 .. end.
int32_t SteppedPosition(int32_t position, int32_t delta, int32_t end);

// ---- the key frame strip beside the position bar

// The strip maps 0 .. end onto the pixels margin .. width-1-margin; a mark is
// kMarkHalfWidth pixels either side of its time's pixel, and a click within
// kMarkHalfWidth of a mark picks it.
struct TStripGeometry {
  static constexpr int kMargin = 5;
  static constexpr int kMarkHalfWidth = 3;
  int Width = 0;
  int32_t End = 0;

  // The pixel column of time t (0 .. End); with End 0 every time is at the left.
  int X(int32_t time) const;
  // The time whose column lies nearest to pixel column x, within 0 .. End (the
  // earlier time on a tie): where a mark dragged to x lands.
  int32_t TimeAt(int x) const;
};

struct TStripMark {
  int KeyFrame = 0;  // index in the tag's KeyFrames
  int32_t Time = 0;
  int X = 0;
  bool Current = false;  // the key frame at the position
};

// One mark per key frame in use whose time lies within 0 .. End, in key frame
// order; key frames past the end are not on the strip (nor in the interpolation).
std::vector<TStripMark> StripMarks(const TTag& tag, int32_t position, const TStripGeometry& geometry);

// The entry of `marks` nearest to pixel column x, within kMarkHalfWidth; -1
// when the click is on no mark. Of two marks at the same distance, the earlier
// time wins.
int StripMarkAt(const std::vector<TStripMark>& marks, int x);
