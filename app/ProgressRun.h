#pragma once
#include <QString>
#include <functional>

#include "platform/Progress.h"

class QWidget;

// Runs `work` on a worker thread while the windows stay drawn. Once it has run for
// half a second a progress dialog over `parent` shows `label`, how far the work has
// come (or that it is busy, when it reports no total) and Cancel. Cancel asks the
// work to stop, which it does at its next report; a work that cannot report (a
// library's one call) is waited for and its result dropped. What `work` throws is
// thrown here, on the window's thread, and TCancelled after a Cancel. `work` must
// not touch widgets or dialogs.
inline constexpr int kProgressDelayMs = 500;
void RunWithProgress(QWidget* parent, const QString& label, const std::function<void(TProgress&)>& work);
