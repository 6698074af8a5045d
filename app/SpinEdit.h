#pragma once
#include <QAbstractSpinBox>
#include <QString>

class QLineEdit;

// What a number field says while it shows a text it does not take.
inline constexpr const char* kWholeDegreesTip = "whole degrees";
inline constexpr const char* kWholeMillisecondsTip = "whole milliseconds";

// A number field with up/down arrows that holds exactly the text typed into it:
// no character is refused and nothing is put back when the field is left, so the
// handlers see what the user sees and decide what it means. A text the field does
// not take (FieldTakesText) shows a red frame and the tip, whoever wrote it. The
// arrows (and the Up/Down keys) step the number the text reads as, within
// Minimum..Maximum. TextChanged tells every change of the text once: typed,
// stepped or written by the program.
class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  TSpinEdit(QWidget* parent, int minimum, int maximum, const char* notTakenTip);
  QLineEdit* Editor() const { return lineEdit(); }
  // What the field shows, as typed (blanks and all).
  QString Text() const;
  // A write of the program's own: the text becomes the value's decimal text.
  void SetValue(int value);
  void SetText(const QString& text);

  void stepBy(int steps) override;

  const int Minimum, Maximum;  // the arrows' limits; a typed text may lie outside

 signals:
  void TextChanged();

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  StepEnabled stepEnabled() const override;

 private:
  void Notice();
  QString seen_;
  const QString notTakenTip_;
};
