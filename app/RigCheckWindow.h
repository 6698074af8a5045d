#pragma once
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The rig check's report in a small window of its own, beside the view: it asks
// nothing, so the user may keep it open while looking at the model. With
// `selectUnlinked` (the modeller) it has a button that shows the mesh vertices
// linked to no bone in the views, and a line that names their colour; the button
// is greyed when there are none. It closes when its owner is closed or hidden by
// the program (the modeller after "Animate"), so it never acts on a window the user
// cannot see.
class TRigCheckWindow : public QDialog {
  Q_OBJECT
 public:
  TRigCheckWindow(QWidget* owner, const std::string& report, bool anyUnlinked,
                  std::function<void()> selectUnlinked);

  QPlainTextEdit* RigReport = nullptr;
  QPushButton* SelectUnlinked = nullptr;  // null without the callback
  QLabel* MarkColour = nullptr;           // null without the callback
  QPushButton* CloseCheck = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
