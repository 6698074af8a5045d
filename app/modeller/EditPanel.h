#pragma once
#include <QObject>
#include <functional>
#include <span>

#include "model/Vec.h"
#include "modeller/EditState.h"
#include "modeller/Picking.h"

class Dialogs;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TConnectList;
class TModellerDocument;

// The modeller's Edit panel: the vertex form (three coordinate boxes) and the
// bone form (start and end vertex, the connect list and its operation), with
// OK and Cancel. The form being edited is the document's (its edit mode and
// the text last typed into a coordinate box); the panel reads its controls,
// calls one document operation and puts the result back. It knows nothing of
// the window around it but the hooks it is given.
class TEditPanel : public QObject {
  Q_OBJECT
 public:
  struct THooks {
    // While the panel is open no other vertex, bone or mode action can start.
    std::function<void(bool locked)> LockOthers;
    // OK wrote the vertex or the bone table: its list is rebuilt from it.
    std::function<void()> VerticesChanged;
    std::function<void()> BonesChanged;
  };

  // Builds the panel's controls in parent, hidden.
  TEditPanel(QWidget* parent, TModellerDocument& doc, Dialogs& dialogs, THooks hooks);

  // The vertex form on the vertex list's selected line (-1 when none), the
  // bone form on the bone list's: the document's edit begins.
  void OpenVertexForm(TEditMode mode, int selectedVertex);
  void OpenBoneForm(TEditMode mode, int selectedBone);
  // Ends the document's edit and hides the panel, as Cancel does.
  void Close();
  bool IsOpen() const;

  // The point typed into the three coordinate boxes; an empty box counts as 0.
  TVec3 TypedPoint() const;
  bool CoordinateBoxFocused() const;
  // Whether a click over the view goes to the focused control of the open form.
  bool ClickUsesFocus(const QWidget* focused) const;
  // A click over the view with the vertex form open: the point goes into the
  // focused coordinate box and the focus moves on to the next one.
  void PlaceClickPoint(const TVec3& p);
  // A rectangle over the view with the bone form open: it picks the vertex of
  // the focused box, or changes the links when the connect list has the focus.
  void TakeRectangle(const TRectPick& pick);
  void FillConnectList(std::span<const uint16_t> vertices);

  // Handlers.
  void OnOK();      // "OK"
  void OnCancel();  // "Cancel"
  void OnOperationChosen();
  void OnCoordinateKey(QLineEdit* box);
  void OnCoordinateChange(QLineEdit* box);

  // Controls (object names as the control names).
  QGroupBox* editGroup = nullptr;
  QLabel *firstRowCaption = nullptr, *secondRowCaption = nullptr, *thirdRowCaption = nullptr;
  QLineEdit *xField = nullptr, *yField = nullptr, *zField = nullptr;
  QComboBox *startVertexBox = nullptr, *endVertexBox = nullptr;
  TConnectList* connectList = nullptr;  // the connect list of the bone form
  QGroupBox* operationGroup = nullptr;
  QRadioButton* operationButtons[3] = {nullptr, nullptr, nullptr};  // "AND", "OR", "XOR"
  QPushButton *okButton = nullptr, *cancelButton = nullptr;
  // In the bone form's title row: what a rectangle over the view does now, which
  // follows the focus and the operation chosen.
  QLabel* rectangleTargetLabel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls(QWidget* parent);
  void BuildRectangleTarget(QWidget* parent);
  void Connect();
  void ShowForm(const char* row1, const char* row2, const char* row3);
  int ChosenOperation() const;
  void ShowRectangleTarget();

  TModellerDocument& doc_;
  Dialogs& dialogs_;
  THooks hooks_;
};
