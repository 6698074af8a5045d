#pragma once
#include <QString>
#include <QStringList>

#include "platform/Dialogs.h"

class QWidget;

// The program's filter strings ("Description *.EXT|*.ext|...") in Qt's form,
// one entry per description; each pattern is offered in both cases, so the
// match does not depend on the case of the extension.
QStringList ConvertFilter(const std::string& filter);

// Dialogs on QMessageBox, QInputDialog and QFileDialog. The file dialogs behave
// as one dialog shown again and again: each opens in the folder of the file last
// chosen in any of them (the current folder until a file is chosen).
class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  // The next file dialog opens in the folder of `path`, as if it had been chosen.
  void StartNextDialogBeside(const std::string& path);

  void Message(const std::string& text) override;
  bool YesNo(const std::string& text, const std::string& caption) override;
  TAnswer YesNoCancel(const std::string& text, const std::string& caption) override;
  std::optional<int> Choose(const std::string& text, const std::string& caption, const std::string& first,
                            const std::string& second) override;
  std::string InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultText) override;
  using Dialogs::OpenFile;
  std::optional<std::string> OpenFile(const std::string& filter, const std::string& suggested) override;
  std::optional<std::string> SaveFile(const std::string& filter) override;

 private:
  QWidget* parent_;
  QString folder_;
};

// The primary screen's size in pixels.
TScreenSize PrimaryScreenSize();
