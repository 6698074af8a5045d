// The windows' lists of lines (TLineList), here the bone form's connect list,
// against the list of items the short lists are (MakeList), filled with the same
// connect lines: the same lines, the same pixels, and the same answers to clicks,
// keys, refills and the calls the windows make. And a list of lines formats only
// the lines it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QWheelEvent>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/ConnectList.h"
#include "app/Controls.h"
#include "model/TextForms.h"
#include "support/ListLines.h"

namespace {

std::vector<uint16_t> AllMeshVertices() {
  std::vector<uint16_t> all(65535);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
  return all;
}

// The tables of the cases: none, one, a bone's links in stored order, the most
// a mesh has.
struct TCase {
  const char* Name;
  std::vector<uint16_t> Vertices;
};
const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"empty", {}}, {"one", {17}}, {"stored order", {40, 3, 65534, 0, 7, 7000, 12, 9, 1}},
      {"65535", AllMeshVertices()}};
  return cases;
}

class ConnectList : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(400, 200);
    items = MakeList("ListBox3", &window, 8, 64, 137, 73);
    connect = MakeConnectList("ListBox3", &window, 200, 64, 137, 73);
    elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(8, 8, 100, 21);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(items), static_cast<QAbstractItemView*>(connect)}) {
      QObject::connect(list, &QAbstractItemView::clicked, list,
                       [this, list](const QModelIndex& i) { Heard(list).push_back("clicked " + std::to_string(i.row())); });
    }
    // the windows' handlers hear the list's own signal, which a signal blocker on the list silences
    const auto heardRow = [this](QAbstractItemView* list) {
      return [this, list](int row) { Heard(list).push_back("current " + std::to_string(row)); };
    };
    QObject::connect(items, &QListWidget::currentRowChanged, items, heardRow(items));
    QObject::connect(connect, &TLineList::currentRowChanged, connect, heardRow(connect));
  }

  // The window's way of choosing a line, on either list.
  void SetCurrentRow(QAbstractItemView* list, int row) {
    if (list == connect)
      connect->setCurrentRow(row);
    else
      items->setCurrentRow(row);
  }

  // The list of items filled as the window filled it, or the connect list.
  void Fill(QAbstractItemView* list, const std::vector<uint16_t>& vertices) {
    if (list == connect) {
      connect->Fill(vertices);
      return;
    }
    items->clear();
    QStringList lines;
    for (uint16_t v : vertices) lines << Q(ConnectLine(v));
    items->addItems(lines);
  }
  void Fill(const std::vector<uint16_t>& vertices) {
    Fill(items, vertices);
    Fill(connect, vertices);
  }

  std::vector<std::string>& Heard(QAbstractItemView* list) { return list == items ? itemsHeard : connectHeard; }

  // What a list shows and has told its listeners since the last look.
  std::string State(QAbstractItemView* list) {
    QApplication::processEvents();
    const int current = list == connect ? connect->currentRow() : items->currentRow();
    const int count = list == connect ? connect->count() : items->count();
    std::string s = std::to_string(count) + " lines, current " + std::to_string(current) + ", selected";
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) s += " " + std::to_string(i.row());
    s += " (the window reads " + std::to_string(SelectedRow(list)) + ")";
    s += ", scrolled to " + std::to_string(list->verticalScrollBar()->value()) + " of " +
         std::to_string(list->verticalScrollBar()->maximum()) + ", heard";
    for (const std::string& h : Heard(list)) s += " [" + h + "]";
    Heard(list).clear();
    return s;
  }

  // Both lists drawn without the focus, so that they can look alike.
  void ExpectSamePixels(const std::string& when) {
    elsewhere->setFocus();
    QApplication::processEvents();
    const QImage a = items->grab().toImage(), b = connect->grab().toImage();
    EXPECT_EQ(a.size(), b.size()) << when;
    EXPECT_TRUE(a == b) << when << ": the connect list does not look as the list of items";
  }

  QWidget window;
  QListWidget* items = nullptr;
  TConnectList* connect = nullptr;
  QLineEdit* elsewhere = nullptr;
  std::vector<std::string> itemsHeard, connectHeard;
};

TEST_F(ConnectList, ShowsTheConnectLinesAsTheListOfItems) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    Fill(c.Vertices);
    QStringList want;
    for (uint16_t v : c.Vertices) want << Q(ConnectLine(v));
    EXPECT_EQ(Lines(connect), want);
    EXPECT_EQ(State(connect), State(items));
    ExpectSamePixels("at the top");
    items->scrollToBottom();
    connect->scrollToBottom();
    ExpectSamePixels("at the bottom");
    if (c.Vertices.size() > 40000) {
      items->scrollToItem(items->item(40000), QAbstractItemView::PositionAtCenter);
      connect->scrollTo(connect->model()->index(40000, 0), QAbstractItemView::PositionAtCenter);
      ExpectSamePixels("in the middle");
    }
    EXPECT_EQ(State(connect), State(items));
  }
}

// The same clicks and keys on each list, and a refill in between: each step
// leaves both with the same current and selected line, scrolled alike, having
// told their listeners the same.
TEST_F(ConnectList, ClicksKeysAndRefillsActAsOnTheListOfItems) {
  struct TStep {
    const char* Name;
    std::function<void(QAbstractItemView*)> Do;
  };
  const auto click = [](int row, Qt::KeyboardModifiers mods = {}) {
    return [row, mods](QAbstractItemView* list) {
      const QModelIndex line = list->model()->index(row, 0);
      list->scrollTo(line);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualRect(line).center());
    };
  };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    return [k, mods](QAbstractItemView* list) { QTest::keyClick(list, k, mods); };
  };
  const auto choose = [this](int row) {
    return [this, row](QAbstractItemView* list) { SetCurrentRow(list, row); };
  };
  const auto wheel = [](int notches) {
    return [notches](QAbstractItemView* list) {
      const QPointF at = list->viewport()->rect().center();
      QWheelEvent turn(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(list->viewport(), &turn);
    };
  };
  const auto height = [](int extra) {
    return [extra](QAbstractItemView* list) { list->resize(137, 73 + extra); };
  };
  const std::vector<TStep> steps = {
      {"focus", [](QAbstractItemView* list) { list->setFocus(); }},
      {"Down", key(Qt::Key_Down)},
      {"click line 2", click(2)},
      {"Ctrl+click line 2", click(2, Qt::ControlModifier)},
      {"PageDown", key(Qt::Key_PageDown)},
      {"End", key(Qt::Key_End)},
      {"PageUp", key(Qt::Key_PageUp)},
      {"Up", key(Qt::Key_Up)},
      {"wheel down", wheel(-2)},
      {"a page down on the scroll bar",
       [](QAbstractItemView* list) { list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
      {"wheel up", wheel(1)},
      {"taller", height(45)},
      {"PageDown when taller", key(Qt::Key_PageDown)},
      {"Ctrl+End when taller", key(Qt::Key_End, Qt::ControlModifier)},
      {"PageUp when taller", key(Qt::Key_PageUp)},
      {"lower", height(-40)},
      {"PageUp when lower", key(Qt::Key_PageUp)},
      {"back to its height", height(0)},
      {"v", key(Qt::Key_V)},
      {"Space", key(Qt::Key_Space)},
      {"Home", key(Qt::Key_Home)},
      {"click line 8", click(8)},
      {"click below the lines",
       [](QAbstractItemView* list) {
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(2, list->viewport()->height() - 2));
       }},
      {"Shift+End", key(Qt::Key_End, Qt::ShiftModifier)},
      {"choose line 5", choose(5)},
      {"choose line 40000", choose(40000)},
      {"choose line 5 again", choose(5)},
      {"choose none", choose(-1)},
      {"choose past the end", choose(65535)},
      {"choose line 3, blocked",
       [this](QAbstractItemView* list) {
         const QSignalBlocker block(list);
         SetCurrentRow(list, 3);
       }},
      {"clear the selection", [](QAbstractItemView* list) { list->clearSelection(); }},
      {"choose line 1", choose(1)},
  };
  const std::vector<std::vector<uint16_t>> tables = {{40, 3, 65534, 0, 7, 7000, 12, 9, 1}, AllMeshVertices(), {}};
  // each list takes the whole run on its own, so that the other one's focus
  // never comes between its steps
  const auto run = [&](QAbstractItemView* list) {
    elsewhere->setFocus();  // the window gave its first list the focus when it was shown
    std::vector<std::string> states;
    for (const std::vector<uint16_t>& table : tables) {
      Fill(list, table);  // refilled while a line is current and the list scrolled
      states.push_back(std::to_string(table.size()) + " lines, refilled: " + State(list));
      for (const TStep& step : steps) {
        step.Do(list);
        states.push_back(std::to_string(table.size()) + " lines, " + step.Name + ": " + State(list));
      }
    }
    return states;
  };
  const std::vector<std::string> want = run(items);
  EXPECT_EQ(run(connect), want);
  ExpectSamePixels("after the steps");
}

}  // namespace

namespace {

// 65535 lines in a list of the window's size: making them, showing them,
// scrolling to the end, choosing a line far down and paging make the text of a
// few screens of lines, never of every line.
TEST(LineList, FormatsOnlyTheLinesOnScreen) {
  QWidget window;
  window.resize(300, 200);
  TLineList* list = MakeLineList("ListBox1", &window, 8, 16, 209, 73);
  int made = 0;
  list->Fill(65535, [&made](int row) {
    ++made;
    return QString("Bone %1").arg(row);
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(LineText(list, 0), "Bone 0");
  list->scrollToBottom();
  QApplication::processEvents();
  EXPECT_EQ(list->indexAt(QPoint(2, list->viewport()->height() - 2)).row(), 65534) << "the last line ends the list";
  list->setCurrentRow(40000);
  QApplication::processEvents();
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->model()->index(40000, 0))))
      << "the chosen line is scrolled into view";
  list->setFocus();
  for (int i = 0; i < 5; ++i) QTest::keyClick(list, Qt::Key_PageDown);
  QApplication::processEvents();
  EXPECT_LT(made, 1000);
}

}  // namespace

namespace {

// 65535 lines that count the indexes the view asks for.
class TCountedLines : public QAbstractListModel {
 public:
  mutable int Asked = 0;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 65535; }
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    ++Asked;
    return QAbstractListModel::index(row, column, parent);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    return role == Qt::DisplayRole ? QVariant(QString("Vertex %1").arg(index.row())) : QVariant();
  }
  void Refill() {
    beginResetModel();
    endResetModel();
  }
};

// Showing, refilling and resizing a list of 65535 lines lay it out, and
// scrolling and paging go through it: each asks for a few screens of lines,
// never for every line, and leaves the scroll bar's range over all of them.
TEST(LineList, LaysOutWithoutVisitingEveryLine) {
  TCountedLines lines;  // outlives the list
  QWidget window;
  window.resize(300, 200);
  TLineList* list = MakeLineList("ListBox1", &window, 8, 16, 209, 73);
  list->setModel(&lines);
  const auto asked = [&](const std::function<void()>& change) {
    lines.Asked = 0;
    change();
    QApplication::processEvents();
    return lines.Asked;
  };
  const QScrollBar* bar = list->verticalScrollBar();
  EXPECT_LT(asked([&] {
              window.show();
              ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            }),
            1000)
      << "shown";
  EXPECT_EQ(bar->maximum() + bar->pageStep(), 65535);
  EXPECT_LT(asked([&] { lines.Refill(); }), 1000) << "refilled";
  EXPECT_LT(asked([&] { list->resize(209, 140); }), 1000) << "taller";
  EXPECT_EQ(bar->maximum() + bar->pageStep(), 65535);
  EXPECT_LT(asked([&] { list->scrollToBottom(); }), 1000) << "at the bottom";
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(lines.index(65534, 0)))) << "the last line is shown";
  EXPECT_LT(asked([&] {
              list->setFocus();
              list->setCurrentIndex(lines.index(40000, 0));
              for (int i = 0; i < 5; ++i) QTest::keyClick(list, Qt::Key_PageUp);
            }),
            1000)
      << "paged";
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
}

}  // namespace
