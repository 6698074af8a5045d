#pragma once
#include <QWidget>

class QPlainTextEdit;

// The script editor window: created at start-up, never shown; nothing opens it
// and nothing reads its memo.
class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(int screenWidth, int screenHeight);
  QPlainTextEdit* Memo1 = nullptr;

  void N1Click();  // "Сохранить изменения и выйти": close, the memo keeps its text
  void N2Click();  // "Выйти без сохранения": empty the memo, then close
};
