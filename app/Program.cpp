#include "app/Program.h"

#include <QApplication>

int RunProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("MarloModel v.1.0");
  return 0;
}
