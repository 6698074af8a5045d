// marlo_monkey SEED EVENTS [modeller|animate]: a long run of random events on
// both windows (or one). A failure prints its window, seed and event number and
// the last events before it; the same arguments replay it. Exit code 1 then.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/Monkey.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEED EVENTS [modeller|animate]\n", argv[0]);
    return 2;
  }
  const uint64_t seed = std::strtoull(argv[1], nullptr, 10);
  const long events = std::strtol(argv[2], nullptr, 10);
  const std::string only = argc > 3 ? argv[3] : "";
  QApplication app(argc, argv);
  int failures = 0;
  for (TMonkeyWindow window : {TMonkeyWindow::kModeller, TMonkeyWindow::kAnimate}) {
    const std::string name = MonkeyWindowName(window);
    if (!only.empty() && only != name) continue;
    const auto start = std::chrono::steady_clock::now();
    const TMonkeyResult r = RunMonkey(window, seed, events);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s seed %llu: %ld events in %.1f s, %.0f events/s\n", name.c_str(),
                static_cast<unsigned long long>(seed), r.Events, seconds, r.Events / seconds);
    if (r.Failed) {
      ++failures;
      std::printf("FAILED: %s seed %llu event %ld (replay: scripts/monkey %llu %ld %s)\n%s\n", name.c_str(),
                  static_cast<unsigned long long>(seed), r.FailedEvent, static_cast<unsigned long long>(seed),
                  r.FailedEvent < 0 ? events : r.FailedEvent + 1, name.c_str(), r.What.c_str());
    }
    std::fflush(stdout);
  }
  return failures ? 1 : 0;
}
