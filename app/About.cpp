/*
 * Builds a fixed-size modal dialog whose children are placed by pixel coordinates instead of a
 * layout. The frame, labels and button get a parent when made, so Qt deletes them with the dialog.
 * A click on the button goes through OnOK to accept(), which closes the dialog with the Accepted
 * result.
 */
#include "app/About.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/ProgramIcon.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About MarloEngine SDK");
  setFixedSize(298, 164);
  setModal(true);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setGeometry(8, 8, 281, 113);
  // raised inner and lowered outer bevel: the etched groove
  panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setMidLineWidth(0);

  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  icon->setGeometry(8, 8, 33, 33);
  icon->setScaledContents(true);
  // 33 matches the label's width and height; scaled contents would stretch a pixmap of another
  // size to fit.
  icon->setPixmap(ProgramIconPixmap(33));

  auto* product = new QLabel("Marlo Engine 3d SDK", panel);
  product->setObjectName("ProductName");
  product->move(88, 16);
  auto* version = new QLabel("Version 1.0", panel);
  version->setObjectName("Version");
  version->move(88, 40);

  okButton = new QPushButton("OK", this);
  okButton->setObjectName("OKButton");
  okButton->setGeometry(111, 132, 75, 25);
  okButton->setDefault(true);
  okButton->setAutoDefault(true);
  connect(okButton, &QPushButton::clicked, this, &TAboutBox::OnOK);
}

void TAboutBox::OnOK() { accept(); }
