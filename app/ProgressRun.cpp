/*
 * Keeps the windows drawn during a long task by running it on its own thread and spinning a local
 * event loop beside it. A 20 ms timer in that loop watches the finished flag, makes the dialog
 * when the run is long and copies the counts out of the shared TProgress. The thread is joined
 * before its outcome is turned into a return or a throw.
 */
#include "app/ProgressRun.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

void RunWithProgress(QWidget* parent, const QString& label, const std::function<void(TProgress&)>& work) {
  TProgress progress;
  // Needs no lock: the worker writes it before the release store, and it is read only after the
  // join.
  std::exception_ptr error;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      work(progress);
    } catch (...) {
      error = std::current_exception();
    }
    finished.store(true, std::memory_order_release);
  });

  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QProgressDialog> dialog;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (finished.load(std::memory_order_acquire)) {
      loop.quit();
      return;
    }
    if (!dialog && clock.elapsed() >= kProgressDelayMs) {
      dialog = std::make_unique<QProgressDialog>(label, "Cancel", 0, 0, parent);
      dialog->setObjectName("ProgressDialog");
      dialog->setWindowModality(Qt::ApplicationModal);
      dialog->setAutoReset(false);
      dialog->setAutoClose(false);
      dialog->setMinimumDuration(0);
      QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(), [&] {
        progress.Cancel();
        dialog->setLabelText(label + "\n(Cancelling...)");
      });
      dialog->show();
    }
    if (dialog && !progress.Cancelled()) {
      const int64_t total = progress.Total();
      if (total > 0) {
        dialog->setMaximum(1000);
        // In thousandths, so that large counts fit the dialog's int: 50 done of 200 gives 250.
        dialog->setValue(int(std::min<int64_t>(1000, progress.Done() * 1000 / total)));
      }
    }
  });
  poll.start(20);
  loop.exec();
  worker.join();
  dialog.reset();
  if (error) std::rethrow_exception(error);
  if (progress.Cancelled()) throw TCancelled();
}
