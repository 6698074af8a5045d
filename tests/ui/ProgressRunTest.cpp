// Long work on a worker thread with a progress dialog: none for short work, the
// dialog and its Cancel for long work, and the work's errors on the window's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/ProgressRun.h"

namespace {

QProgressDialog* ShownProgressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(ProgressRun, ShortWorkShowsNoDialogAndItsErrorsComeBack) {
  bool seen = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { seen = seen || ShownProgressDialog(); });
  watch.start(5);
  int result = 0;
  RunWithProgress(nullptr, "Reading", [&](TProgress& p) {
    p.Report(1, 2);
    result = 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_THROW(RunWithProgress(nullptr, "Reading", [](TProgress&) { throw std::runtime_error("broken"); }),
               std::runtime_error);
  EXPECT_FALSE(seen);
}

// The work goes on until the dialog is seen and its Cancel pressed (or ten seconds
// pass, which fails the test): the next report ends it.
TEST(ProgressRun, LongWorkShowsTheDialogAndCancelStopsIt) {
  int shownValue = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QProgressDialog* d = ShownProgressDialog();
    if (!d || d->value() < 1) return;
    shownValue = d->value();
    EXPECT_EQ(d->labelText(), "Exporting");
    QPushButton* cancel = d->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    watch.stop();
  });
  watch.start(20);
  int reports = 0;
  const auto work = [&](TProgress& p) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      p.Report(++reports % 900, 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(RunWithProgress(nullptr, "Exporting", work), TCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the work ran to its end";
  EXPECT_GT(shownValue, 0) << "the bar shows how far the work has come";
  EXPECT_EQ(ShownProgressDialog(), nullptr) << "the dialog goes with the work";
}

}  // namespace
