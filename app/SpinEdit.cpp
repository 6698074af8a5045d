#include "app/SpinEdit.h"

#include <QLineEdit>

#include "animate/TagEditing.h"
#include "app/Controls.h"

TSpinEdit::TSpinEdit(QWidget* parent, int minimum, int maximum, const char* notTakenTip)
    : QAbstractSpinBox(parent), Minimum(minimum), Maximum(maximum), notTakenTip_(notTakenTip) {
  // The base box has no value of its own: it neither checks nor rewrites the
  // text, so every change reaches the handlers through the editor.
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::Notice);
  seen_ = lineEdit()->text();
}

QString TSpinEdit::Text() const { return lineEdit()->text(); }

// QString::number writes plain digits and '-', whatever the locale
void TSpinEdit::SetValue(int value) { SetText(QString::number(value)); }

void TSpinEdit::SetText(const QString& text) {
  lineEdit()->setText(text);
  Notice();
}

void TSpinEdit::stepBy(int steps) {
  SetValue(SteppedFieldNumber(Text().toStdString(), steps, Minimum, Maximum));
  selectAll();
}

QValidator::State TSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void TSpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  const int number = FieldNumberWithin(Text().toStdString(), Minimum, Maximum);
  StepEnabled enabled = StepNone;
  if (number < Maximum) enabled |= StepUpEnabled;
  if (number > Minimum) enabled |= StepDownEnabled;
  return enabled;
}

void TSpinEdit::Notice() {
  const QString text = lineEdit()->text();
  if (text == seen_) return;
  seen_ = text;
  ShowTaken(this, FieldTakesText(text.toStdString()), notTakenTip_);
  emit TextChanged();
}
