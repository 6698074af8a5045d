#include "app/ProgramIcon.h"

#include <QPainter>
#include <QSvgRenderer>

// The resource lives in a static library: it is registered before the first use.
// Q_INIT_RESOURCE declares its function where it stands, so this stays outside
// any namespace.
static void InitIconResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)done;
}

QPixmap ProgramIconPixmap(int size) {
  InitIconResources();
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/icons/MarloModel.svg"));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramIconPixmap(size));
  return icon;
}
