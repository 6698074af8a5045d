#pragma once
#include <QDialog>

class QPushButton;

// The About dialog "About MarloEngine SDK".
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  QPushButton* okButton = nullptr;

 private:
  void OnOK();
};
