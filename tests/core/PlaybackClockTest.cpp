#include "animate/PlaybackClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TClock = TPlaybackClock::TClock;
using std::chrono::milliseconds;

const TClock::time_point kT0 = TClock::time_point() + std::chrono::hours(1);

// The position after `elapsed` ms of playing a tag of `end` ms from `from`.
TEST(PlaybackClockTest, PositionFollowsTheElapsedTimeAndLoopsOrStops) {
  struct Case {
    int32_t from, end;
    bool loop;
    int elapsed;
    int32_t position;
    bool ended;
  } cases[] = {
      {0, 1000, true, 0, 0, false},
      {0, 1000, true, 250, 250, false},
      {100, 1000, true, 899, 999, false},
      {100, 1000, true, 900, 0, false},       // the end is the start again
      {900, 1000, true, 250, 150, false},
      {0, 1000, true, 3500, 500, false},      // many rounds
      {900, 1000, false, 99, 999, false},
      {900, 1000, false, 100, 1000, true},    // stops at the end
      {900, 1000, false, 5000, 1000, true},
      {1000, 1000, true, 40, 40, false},      // a start at the end begins again at 0
      {1000, 1000, false, 40, 40, false},
      {-5, 1000, false, 10, 10, false},
      {0, 1000, true, -30, 0, false},         // a clock going back counts as the start
      {0, 1, true, 7, 0, false},
      {2147483000, 2147483647, true, 2000, 1353, false},  // no overflow near the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " of " << c.end << (c.loop ? " loop" : "")
                                    << " +" << c.elapsed);
    TPlaybackClock clock;
    ASSERT_TRUE(clock.Start(c.from, c.end, c.loop, kT0));
    const TPlaybackClock::TFrame frame = clock.At(kT0 + milliseconds(c.elapsed));
    EXPECT_EQ(frame.Position, c.position);
    EXPECT_EQ(frame.Ended, c.ended);
    EXPECT_TRUE(clock.Playing());
  }
}

TEST(PlaybackClockTest, NothingToPlayInATagWithoutLength) {
  for (int32_t end : {0, -1}) {
    TPlaybackClock clock;
    EXPECT_FALSE(clock.Start(0, end, true, kT0));
    EXPECT_FALSE(clock.Playing());
  }
}

// Loop switched while playing: the tag goes on from where it is, and stops (or
// wraps) by the new setting from there.
TEST(PlaybackClockTest, SwitchingLoopGoesOnFromTheCurrentPosition) {
  TPlaybackClock clock;
  ASSERT_TRUE(clock.Start(0, 1000, true, kT0));
  clock.SetLoop(false, kT0 + milliseconds(1500));  // at 500, second round
  EXPECT_EQ(clock.At(kT0 + milliseconds(1500)).Position, 500);
  EXPECT_EQ(clock.At(kT0 + milliseconds(1999)).Position, 999);
  const TPlaybackClock::TFrame end = clock.At(kT0 + milliseconds(2000));
  EXPECT_EQ(end.Position, 1000);
  EXPECT_TRUE(end.Ended);

  clock.SetLoop(true, kT0 + milliseconds(1800));  // at 800
  EXPECT_EQ(clock.At(kT0 + milliseconds(2300)).Position, 300);
  EXPECT_FALSE(clock.At(kT0 + milliseconds(2300)).Ended);
}

// Key frames in creation order at 0, 500, 250, and one at 1200 past the end (1000).
TTag Tag() {
  TTag tag;
  tag.KeyFrameCount = 4;
  const int32_t times[] = {0, 500, 250, 1200};
  for (int k = 0; k < 4; ++k) tag.KeyFrames[k].Time = times[k];
  return tag;
}

TEST(PlaybackClockTest, KeyFrameStepsSkipTimesPastTheEnd) {
  const TTag tag = Tag();
  struct Case {
    int32_t position, previous, next;
  } cases[] = {
      {0, 0, 250}, {1, 0, 250}, {250, 0, 500}, {251, 250, 500},
      {500, 250, 500}, {999, 500, 999}, {1000, 500, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(PreviousKeyFrameTime(tag, c.position, 1000), c.previous);
    EXPECT_EQ(NextKeyFrameTime(tag, c.position, 1000), c.next);
  }
  EXPECT_EQ(NextKeyFrameTime(tag, 500, 1200), 1200) << "within a longer range it counts";
  EXPECT_EQ(NextKeyFrameTime(TTag{}, 40, 1000), 40) << "no key frames: the position stays";

  EXPECT_EQ(SteppedPosition(5, -10, 1000), 0);
  EXPECT_EQ(SteppedPosition(995, 10, 1000), 1000);
  EXPECT_EQ(SteppedPosition(500, -1, 1000), 499);
  EXPECT_EQ(SteppedPosition(0, 1, 0), 0);
}

TEST(PlaybackClockTest, StripMarksAndClicksOnThem) {
  const TTag tag = Tag();
  const TStripGeometry geometry{209, 1000};  // 0 at pixel 5, 1000 at pixel 203
  EXPECT_EQ(geometry.X(0), 5);
  EXPECT_EQ(geometry.X(1000), 203);
  EXPECT_EQ(geometry.X(500), 104);

  const std::vector<TStripMark> marks = StripMarks(tag, 250, geometry);
  ASSERT_EQ(marks.size(), 3u) << "the key frame past the end has no mark";
  const int keyFrames[] = {0, 1, 2}, xs[] = {5, 104, 54};
  const bool current[] = {false, false, true};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(marks[i].KeyFrame, keyFrames[i]);
    EXPECT_EQ(marks[i].X, xs[i]);
    EXPECT_EQ(marks[i].Current, current[i]) << i;
  }
  EXPECT_EQ(StripMarkAt(marks, 104), 1);
  EXPECT_EQ(StripMarkAt(marks, 107), 1);
  EXPECT_EQ(StripMarkAt(marks, 108), -1);
  EXPECT_EQ(StripMarkAt(marks, 51), 2);
  EXPECT_EQ(StripMarkAt(marks, 80), -1);

  // two marks close together: the nearer wins, at equal distance the earlier time
  TTag close;
  close.KeyFrameCount = 2;
  close.KeyFrames[0].Time = 0;
  close.KeyFrames[1].Time = 20;  // 3 pixels right of the first
  const std::vector<TStripMark> near = StripMarks(close, 0, {209, 1000});
  ASSERT_EQ(near.size(), 2u);
  ASSERT_EQ(near[1].X, 8);
  EXPECT_EQ(StripMarkAt(near, 7), 1);
  EXPECT_EQ(StripMarkAt(near, 6), 0);
  const std::vector<TStripMark> tied = StripMarks(close, 0, {15, 20});  // pixels 5 and 9
  ASSERT_EQ(tied[1].X, 9);
  EXPECT_EQ(StripMarkAt(tied, 7), 0);
}

// Where a dragged mark lands: the time whose column is nearest the pointer, the
// earlier on a tie, within 0 .. End. With fewer milliseconds than pixels each
// time lands on its own column; with more, a column gives its first time.
TEST(PlaybackClockTest, ADraggedMarkLandsOnTheTimeNearestThePointer) {
  const TStripGeometry wide{209, 20};  // 0 at 5, 1 at 14, ..., 20 at 203
  for (int32_t t = 0; t <= 20; ++t) EXPECT_EQ(wide.TimeAt(wide.X(t)), t);
  EXPECT_EQ(wide.TimeAt(9), 0) << "4 from 0, 5 from 1";
  EXPECT_EQ(wide.TimeAt(10), 1);
  const TStripGeometry tie{15, 2};  // 0 at 5, 1 at 7, 2 at 9
  EXPECT_EQ(tie.TimeAt(6), 0);
  EXPECT_EQ(tie.TimeAt(8), 1);
  const TStripGeometry narrow{209, 1000};
  for (int x = narrow.X(0); x <= narrow.X(1000); ++x) {
    const int32_t t = narrow.TimeAt(x);
    EXPECT_EQ(narrow.X(t), x) << x;
    if (t > 0) EXPECT_LT(narrow.X(t - 1), x) << "the column's first time";
  }
  EXPECT_EQ(narrow.TimeAt(-40), 0);
  EXPECT_EQ(narrow.TimeAt(500), 1000);
  EXPECT_EQ((TStripGeometry{209, 0}).TimeAt(100), 0);
  EXPECT_EQ((TStripGeometry{5, 300}).TimeAt(3), 0) << "no room for the marks";
}

}  // namespace
