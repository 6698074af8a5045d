/*
 * Builds the report window: read-only text above a row of buttons, the first present only with a
 * callback. Closing the window deletes it together with its child widgets, so a pointer kept to it
 * is dead after that.
 */
#include "app/RigCheckWindow.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRigCheckWindow::TRigCheckWindow(QWidget* owner, const std::string& report, bool anyUnlinked,
                                 std::function<void()> selectUnlinked)
    : QDialog(owner) {
  setObjectName("RigCheckWindow");
  setWindowTitle("Check rig");
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  RigReport = new QPlainTextEdit(this);
  RigReport->setObjectName("RigReport");
  RigReport->setReadOnly(true);
  RigReport->setLineWrapMode(QPlainTextEdit::NoWrap);
  RigReport->setPlainText(QString::fromStdString(report));
  layout->addWidget(RigReport);
  auto* buttons = new QHBoxLayout;
  if (selectUnlinked) {
    SelectUnlinked = new QPushButton("Select unlinked vertices", this);
    SelectUnlinked->setObjectName("SelectUnlinked");
    SelectUnlinked->setEnabled(anyUnlinked);
    // Push buttons in a dialog are auto-default; with that off, Enter does not set off a
    // selection.
    SelectUnlinked->setAutoDefault(false);
    // The callback is moved away here, so the test for it must come earlier. The connection ends
    // with this window.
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
}
