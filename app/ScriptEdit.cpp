/*
 * Builds a frameless window of the given size, filled by one text memo whose right-click menu
 * offers two ways to close it.
 */
#include "app/ScriptEdit.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm1::TForm1(int screenWidth, int screenHeight)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  setGeometry(0, 0, screenWidth, screenHeight);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setFrameStyle(QFrame::NoFrame);
  QFont font("Courier New");
  font.setPixelSize(16);
  font.setBold(true);
  Memo1->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);

  // Replaces the text edit's built-in menu; the signal gives a point in the memo's coordinates,
  // hence the mapping to the screen before exec.
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QString::fromUtf8("Сохранить изменения и выйти"), this, &TForm1::N1Click);
    menu.addAction(QString::fromUtf8("Выйти без сохранения"), this, &TForm1::N2Click);
    menu.exec(Memo1->mapToGlobal(at));
  });
}

// Without delete-on-close, closing only hides the window, so the memo and its text live on.
void TForm1::N1Click() { close(); }

void TForm1::N2Click() {
  Memo1->clear();
  close();
}
