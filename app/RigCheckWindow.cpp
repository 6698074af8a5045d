/*
 * Lays out a read-only report above a row of buttons and ties the window's life to its owner. The
 * optional callback decides whether the colour line and the selecting button are made at all. An
 * event filter on the owner turns the owner's hide into a close, and a close deletes the window.
 */
#include "app/RigCheckWindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/ModellerFrame.h"

TRigCheckWindow::TRigCheckWindow(QWidget* owner, const std::string& report, bool anyUnlinked,
                                 std::function<void()> selectUnlinked)
    : QDialog(owner) {
  setObjectName("RigCheckWindow");
  setWindowTitle("Check rig");
  setModal(false);
  // The window goes by itself after a close, so it must be made with new and a bare pointer to it
  // must not be used later.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  RigReport = new QPlainTextEdit(this);
  RigReport->setObjectName("RigReport");
  RigReport->setReadOnly(true);
  RigReport->setLineWrapMode(QPlainTextEdit::NoWrap);
  RigReport->setPlainText(QString::fromStdString(report));
  layout->addWidget(RigReport);
  if (selectUnlinked) {
    MarkColour = new QLabel(kUnlinkedMarkText, this);
    MarkColour->setObjectName("MarkColour");
    MarkColour->setProperty("marloAdded", true);
    layout->addWidget(MarkColour);
  }
  auto* buttons = new QHBoxLayout;
  if (selectUnlinked) {
    SelectUnlinked = new QPushButton("Select unlinked vertices", this);
    SelectUnlinked->setObjectName("SelectUnlinked");
    SelectUnlinked->setEnabled(anyUnlinked);
    // Buttons in a dialog are auto-default, so without this Enter could run the callback.
    SelectUnlinked->setAutoDefault(false);
    // The callback is moved away here, so its tests must come earlier.
    connect(SelectUnlinked, &QPushButton::clicked, this, std::move(selectUnlinked));
    buttons->addWidget(SelectUnlinked);
  }
  buttons->addStretch();
  CloseCheck = new QPushButton("Close", this);
  CloseCheck->setObjectName("CloseCheck");
  connect(CloseCheck, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(CloseCheck);
  layout->addLayout(buttons);
  resize(560, 240);
  if (owner) owner->installEventFilter(this);
}

bool TRigCheckWindow::eventFilter(QObject* watched, QEvent* event) {
  // a close the owner takes ends in its hide; a hide the window system makes
  // (the owner minimised) leaves this window open
  if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous()) close();
  return QDialog::eventFilter(watched, event);
}
