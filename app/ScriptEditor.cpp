/*
 * A frameless window filled by one text memo, whose right-click menu offers two ways to close it:
 * one leaves the text in the memo, the other clears it first.
 */
#include "app/ScriptEditor.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TScriptEditor::TScriptEditor(int screenWidth, int screenHeight)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  setGeometry(0, 0, screenWidth, screenHeight);

  memo = new QPlainTextEdit(this);
  memo->setObjectName("Memo1");
  memo->setFrameStyle(QFrame::NoFrame);
  QFont font("Courier New");
  font.setPixelSize(16);
  font.setBold(true);
  memo->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo);

  // With this policy the memo sends a signal in place of opening its standard edit menu, so only
  // the two entries below appear.
  memo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QString::fromUtf8("Сохранить изменения и выйти"), this, &TScriptEditor::OnSaveAndExit);
    menu.addAction(QString::fromUtf8("Выйти без сохранения"), this, &TScriptEditor::OnExitWithoutSaving);
    menu.exec(memo->mapToGlobal(at));
  });
}

void TScriptEditor::OnSaveAndExit() { close(); }

void TScriptEditor::OnExitWithoutSaving() {
  memo->clear();
  close();
}
