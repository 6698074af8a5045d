// A short seeded run of random events on each window (tests/support/Monkey.h):
// the tables keep their rules and the lists show them after every event, and
// undoing everything gives the starting bytes back. scripts/monkey makes long runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "support/Monkey.h"

namespace {

constexpr uint64_t kSeeds[] = {1, 2};  // one of each start-up per window
constexpr long kEvents = 1500;

class Monkey : public ::testing::TestWithParam<TMonkeyWindow> {};

TEST_P(Monkey, TablesListsAndUndoHoldUnderRandomEvents) {
  for (uint64_t seed : kSeeds) {
    const auto start = std::chrono::steady_clock::now();
    const TMonkeyResult r = RunMonkey(GetParam(), seed, kEvents);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s seed %llu: %ld events, %.0f events/s\n", MonkeyWindowName(GetParam()),
                static_cast<unsigned long long>(seed), r.Events, r.Events / seconds);
    EXPECT_FALSE(r.Failed) << MonkeyWindowName(GetParam()) << " seed " << seed << " event " << r.FailedEvent
                           << ": " << r.What;
  }
}

INSTANTIATE_TEST_SUITE_P(BothWindows, Monkey,
                         ::testing::Values(TMonkeyWindow::kModeller, TMonkeyWindow::kAnimate),
                         [](const auto& info) { return std::string(MonkeyWindowName(info.param)); });

}  // namespace
