#pragma once
#include <QWidget>

class QPlainTextEdit;

// The script editor window: created at start-up, never shown; nothing opens it
// and nothing reads its memo.
class TScriptEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TScriptEditor(int screenWidth, int screenHeight);
  QPlainTextEdit* memo = nullptr;

  void OnSaveAndExit();  // "Сохранить изменения и выйти": close, the memo keeps its text
  void OnExitWithoutSaving();  // "Выйти без сохранения": empty the memo, then close
};
