/*
 * Shows modal Qt dialogs and turns what the user did into plain values: a bool, an answer, an
 * index, a string or an optional path. Each call builds its dialog on the stack over parent_,
 * blocks in exec() and reads the result before the dialog is destroyed. Opening and saving share
 * one routine that takes folder_ by reference, so a file accepted in either moves the starting
 * place of the next, while a cancelled dialog leaves it alone.
 */
#include "app/platform/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

// Walks the '|' parts in pairs, so an empty filter gives an empty list and a last description
// without patterns is dropped. "Bitmaps|*.bmp" becomes "Bitmaps (*.bmp *.BMP)": the pattern as
// written equals its lower-case form and is kept once.
QStringList ConvertFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      const QString t = p.trimmed();
      for (const QString& v : {t, t.toLower(), t.toUpper()})
        if (!patterns.contains(v)) patterns << v;
    }
    out << QString("%1 (%2)").arg(description, patterns.join(' '));
  }
  return out;
}

void QtDialogs::Message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                  QString::fromStdString(text), QMessageBox::Ok, parent_);
  box.exec();
}

bool QtDialogs::YesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, parent_);
  // Leaving the box by anything but Yes counts as false.
  return box.exec() == QMessageBox::Yes;
}

Dialogs::TAnswer QtDialogs::YesNoCancel(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape and the window's close button then act as Cancel, which the default branch below maps
  // to kCancel.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::kYes;
    case QMessageBox::No: return TAnswer::kNo;
    default: return TAnswer::kCancel;
  }
}

std::optional<int> QtDialogs::Choose(const std::string& text, const std::string& caption,
                                     const std::string& first, const std::string& second) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, parent_);
  // The box owns both buttons, so these pointers hold only while it lives. They are compared with
  // clickedButton() because exec() gives no meaningful standard code for buttons with custom text.
  QPushButton* one = box.addButton(QString::fromStdString(first), QMessageBox::AcceptRole);
  QPushButton* two = box.addButton(QString::fromStdString(second), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(one);
  // Finds the button by its standard code, so Cancel must have been added first.
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == one) return 0;
  if (box.clickedButton() == two) return 1;
  return std::nullopt;
}

std::string QtDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                const std::string& defaultText) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(defaultText));
  // Cancelling returns the default, so the caller cannot tell it from accepting the text
  // unchanged; an accepted empty text comes back empty.
  if (dialog.exec() != QDialog::Accepted) return defaultText;
  return dialog.textValue().toStdString();
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* parent, const std::string& filter,
                                         QFileDialog::AcceptMode mode, QString& folder,
                                         const std::string& suggested) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // the save commands ask about existing files themselves
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setNameFilters(ConvertFilter(filter));
  dialog.setDirectory(folder.isEmpty() ? QDir::current() : QDir(folder));
  if (!suggested.empty()) {
    const QFileInfo offered(QString::fromStdString(suggested));
    // A suggested file's folder replaces the remembered one for this showing only; `folder` itself
    // changes only on acceptance.
    dialog.setDirectory(offered.absolutePath());
    dialog.selectFile(offered.fileName());
    // start on the filter that shows the offered file (a JPEG is hidden by "*.bmp")
    const QStringList parts = QString::fromStdString(filter).split('|');
    const QStringList names = ConvertFilter(filter);
    // Patterns sit at the odd parts, so parts 1 and 3 belong to names 0 and 1. The first match
    // wins; with none, the dialog's initial filter stays.
    for (int i = 1; i < parts.size() && (i - 1) / 2 < names.size(); i += 2)
      if (QDir::match(parts[i].split(';', Qt::SkipEmptyParts), offered.fileName())) {
        dialog.selectNameFilter(names[(i - 1) / 2]);
        break;
      }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().front();
  folder = QFileInfo(chosen).absolutePath();
  return chosen.toStdString();
}

}  // namespace

std::optional<std::string> QtDialogs::OpenFile(const std::string& filter, const std::string& suggested) {
  return RunFileDialog(parent_, filter, QFileDialog::AcceptOpen, folder_, suggested);
}

// Opens with no name filled in, in the folder last used by either file dialog.
std::optional<std::string> QtDialogs::SaveFile(const std::string& filter) {
  return RunFileDialog(parent_, filter, QFileDialog::AcceptSave, folder_, {});
}

TScreenSize PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the result is a value-initialised TScreenSize.
  if (!screen) return {};
  const QSize size = screen->size();
  return {size.width(), size.height()};
}

// Keeps only the folder, made absolute now, so a later change of the current directory does not
// move it.
void QtDialogs::StartNextDialogBeside(const std::string& path) {
  folder_ = QFileInfo(QString::fromStdString(path)).absolutePath();
}
