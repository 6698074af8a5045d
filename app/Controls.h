#pragma once
#include <QString>
#include <string>

class QAbstractItemView;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// The windows' controls are laid out at fixed places, as designed; each keeps its
// control name as its object name, so tests and readers can find it.
QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent, int x, int y,
                        int w, int h);
QGroupBox* MakeGroup(const char* name, const QString& caption, QWidget* parent, int x, int y, int w,
                     int h);
QLabel* MakeLabel(const char* name, const QString& caption, QWidget* parent, int x, int y,
                  int w = 80, int h = 16);
QListWidget* MakeList(const char* name, QWidget* parent, int x, int y, int w, int h);

// Controls the windows gained beyond their design carry this dynamic property, set
// true: wherever a screen's size puts them, each must lie on the screen clear of
// every other control, and tests find them all by it.
inline constexpr const char* kAddedControl = "marloAdded";
void MarkAdded(QWidget* control);

// A field that does not take its text shows a red frame and `tip` says what it
// takes; a text it takes clears both.
void ShowTaken(QWidget* field, bool taken, const QString& tip);

// The selected line of a list (of items or of lines, app/LineList.h), -1 when none.
int SelectedRow(const QAbstractItemView* list);

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
