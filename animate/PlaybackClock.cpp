/*
 * Works out where a playing tag stands from a start position and the time elapsed, and does the
 * integer sums for key stepping and the key frame strip. Start stores the base that At reads
 * without changing it, and SetLoop moves that base. The strip code maps times to pixel columns and
 * back, and clicks are tested against the marks built from it.
 */
#include "animate/PlaybackClock.h"

#include <algorithm>
#include <cstdlib>

#include "rig/TagSampling.h"

bool TPlaybackClock::Start(int32_t position, int32_t end, bool loop, TClock::time_point now) {
  // Cleared first, so a refused start also ends any playback already running.
  playing_ = false;
  if (end <= 0) return false;
  from_ = position < 0 || position >= end ? 0 : position;
  end_ = end;
  loop_ = loop;
  started_ = now;
  playing_ = true;
  return true;
}

TPlaybackClock::TFrame TPlaybackClock::At(TClock::time_point now) const {
  // Stop leaves from_ alone, so a stopped clock reports where it was last started from; call At
  // before Stop to keep the place reached.
  if (!playing_) return {from_, false};
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
  // in 64 bits: a tag of 2^31 ms played for a while must not overflow
  const int64_t reached = int64_t(from_) + std::max<int64_t>(elapsed, 0);
  // From 900 with an end of 1000, 250 ms later reached is 1150, which loops to 150.
  if (loop_) return {int32_t(reached % end_), false};
  if (reached >= end_) return {end_, true};
  return {int32_t(reached), false};
}

void TPlaybackClock::SetLoop(bool loop, TClock::time_point now) {
  if (!playing_) {
    loop_ = loop;
    return;
  }
  // Taken under the old mode: a looping tag at 1150 of 1000 goes on from 150, where the new mode
  // would report the end.
  const TFrame here = At(now);
  loop_ = loop;
  from_ = here.Position;
  started_ = now;
}

int32_t PreviousKeyFrameTime(const TTag& tag, int32_t position, int32_t end) {
  int32_t best = position;
  bool found = false;
  for (int k = 0; k < UsedKeyFrames(tag); ++k) {
    const int32_t t = tag.KeyFrames[k].Time;
    if (t < 0 || t > end || t >= position) continue;
    if (!found || t > best) best = t, found = true;
  }
  return best;
}

int32_t NextKeyFrameTime(const TTag& tag, int32_t position, int32_t end) {
  int32_t best = position;
  bool found = false;
  for (int k = 0; k < UsedKeyFrames(tag); ++k) {
    const int32_t t = tag.KeyFrames[k].Time;
    if (t < 0 || t > end || t <= position) continue;
    if (!found || t < best) best = t, found = true;
  }
  return best;
}

int32_t SteppedPosition(int32_t position, int32_t delta, int32_t end) {
  const int64_t to = int64_t(position) + delta;
  // A negative end would put clamp's upper bound below its lower one, which is undefined.
  return int32_t(std::clamp<int64_t>(to, 0, std::max(end, 0)));
}

int TStripGeometry::X(int32_t time) const {
  const int span = std::max(Width - 1 - 2 * kMargin, 0);
  if (End <= 0) return kMargin;
  return kMargin + int(int64_t(span) * std::clamp(time, 0, End) / End);
}

int32_t TStripGeometry::TimeAt(int x) const {
  const int span = std::max(Width - 1 - 2 * kMargin, 0);
  if (End <= 0 || span == 0) return 0;
  const int64_t along = std::clamp(x - kMargin, 0, span);
  // the first time whose column reaches x, or the one before it when that column is nearer
  int64_t t = (along * End + span - 1) / span;
  // With End 10 and a span of 100, x = 19 is 14 along: t rounds up to 2, whose column is 20 along,
  // but time 1 at 10 is nearer, so t becomes 1.
  if (t > 0 && along - X(int32_t(t - 1)) + kMargin <= X(int32_t(t)) - kMargin - along) --t;
  return int32_t(std::min<int64_t>(t, End));
}

std::vector<TStripMark> StripMarks(const TTag& tag, int32_t position, const TStripGeometry& geometry) {
  std::vector<TStripMark> marks;
  for (int k = 0; k < UsedKeyFrames(tag); ++k) {
    const int32_t t = tag.KeyFrames[k].Time;
    if (t < 0 || t > geometry.End) continue;
    // k is stored because skipped key frames make a mark's index differ from its KeyFrames index.
    marks.push_back({k, t, geometry.X(t), t == position});
  }
  return marks;
}

int StripMarkAt(const std::vector<TStripMark>& marks, int x) {
  int best = -1;
  for (size_t i = 0; i < marks.size(); ++i) {
    const int distance = std::abs(marks[i].X - x);
    if (distance > TStripGeometry::kMarkHalfWidth) continue;
    if (best < 0) {
      best = int(i);
      continue;
    }
    const int bestDistance = std::abs(marks[best].X - x);
    if (distance < bestDistance || (distance == bestDistance && marks[i].Time < marks[best].Time))
      best = int(i);
  }
  return best;
}
