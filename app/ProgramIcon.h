#pragma once
#include <QIcon>
#include <QPixmap>

// MarloModel's own icon (app/icons/MarloModel.svg), drawn by Qt at any size: the
// About box shows it and every window carries it.
QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();
