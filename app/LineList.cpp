/*
 * Shows many one-line rows without storing their text. TLines holds a row count and a function
 * that makes a row's text on request; TLineList replaces QListView's layout with arithmetic on one
 * shared line height. doItemsLayout fills layout_, after which LinesIn turns an area into rows and
 * LineRect a row into its rectangle; painting, hit tests, selection and paging build on these two.
 * Both work in contents coordinates, so callers add or subtract the scroll offsets. Changes to the
 * rows go through DropLayout, which leaves nothing laid out until the next layout pass.
 */
#include "app/LineList.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

// The model is flat: a row out of range, a second column or a valid parent gives an invalid index.
QModelIndex TLines::index(int row, int column, const QModelIndex& parent) const {
  return row >= 0 && row < count_ && column == 0 && !parent.isValid() ? createIndex(row, column) : QModelIndex();
}

int TLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant TLines::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // After an empty Fill text_ holds no function; the index check above keeps it from being called
  // then.
  return text_(index.row());
}

Qt::ItemFlags TLines::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void TLines::Fill(int count, TLineText text) {
  // The old rows go in a reset and the new ones come as an insertion, so attached views see two
  // plain changes. Going from 5 rows to 3 means a reset to 0 rows, then an insertion of rows 0 to
  // 2.
  beginResetModel();
  count_ = 0;
  text_ = {};
  endResetModel();
  // beginInsertRows takes the last row inclusively; a count of 0 would announce rows 0 to -1.
  if (count <= 0) return;
  beginInsertRows(QModelIndex(), 0, count - 1);
  count_ = count;
  text_ = std::move(text);
  endInsertRows();
}

TLineList::TLineList(QWidget* parent) : QListView(parent), lines_(new TLines(this)) {
  setModel(lines_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // every line is one line of text; the layout below relies on it
  setUniformItemSizes(true);
  // setModel gives the view a new selection model, so this connection must come after it. With no
  // current line the invalid index reports row -1.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { emit currentRowChanged(current.row()); });
}

// Clearing the selection model also drops the current line, so currentRowChanged(-1) goes out
// while the old lines can still be read. The model reset alone would drop it without a signal.
void TLineList::Fill(int count, TLines::TLineText text) {
  // a list of items drops its selection before its lines
  selectionModel()->clear();
  lines_->Fill(count, std::move(text));
}

void TLineList::setCurrentRow(int row) {
  // A row out of range gives an invalid index, which leaves no line current.
  selectionModel()->setCurrentIndex(lines_->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// Screens out indexes of another model, parent or column, which the row arithmetic would otherwise
// place among the lines.
bool TLineList::IsLine(const QModelIndex& index) const {
  return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
         index.column() == modelColumn();
}

// Measures one line and keeps the result for all of them until DropLayout. An empty list gives an
// invalid size and stores nothing, so the measuring is tried again once there are rows.
QSize TLineList::LineSize() const {
  if (!lineSize_.isValid()) {
    const int rows = model()->rowCount(rootIndex());
    if (rows <= 0) return {};
    // the last line is likely the widest, as the list view measures it
    const QModelIndex sample = model()->index(rows - 1, modelColumn(), rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // maximumViewportSize leaves the scroll bars out, so the measure does not depend on which bars
    // happen to be shown.
    option.rect = QRect(QPoint(), maximumViewportSize());
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(sample);
    lineSize_ = delegate ? delegate->sizeHint(option, sample) : QSize();
  }
  return lineSize_;
}

// Lines = 0 is the mark for "not laid out". Steps and Contents keep their old values, so code must
// test Lines before trusting them.
void TLineList::DropLayout() {
  layout_.Lines = 0;
  lineSize_ = QSize();
}

void TLineList::LayOutScrollArea() {
  // the scroll area places its bars and viewport on a layout request, so the
  // viewport has its size for the lines' layout and after the bars' ranges change
  QEvent request(QEvent::LayoutRequest);
  QAbstractScrollArea::event(&request);
}

void TLineList::doItemsLayout() {
  // showing the scroll bars resizes the viewport, which must not lay the lines out again
  const State oldState = state();
  setState(ExpandingState);
  if (model()->columnCount(rootIndex()) > 0) {
    LayOutScrollArea();
    // The old line size is dropped before LineSize is called, so that a changed font or delegate
    // is measured afresh.
    DropLayout();
    const int rows = model()->rowCount(rootIndex());
    if (rows > 0) {
      const QSize line = LineSize();
      layout_.Lines = rows;
      layout_.Steps = rows;
      // 1000 rows of 16 pixels make contents 16000 pixels high, without visiting a single row.
      layout_.Contents = QSize(std::max(line.width(), 0), rows * line.height());
    }
  }
  // QListView's own version is passed over, as it would lay out the rows itself. The base version
  // calls updateGeometries, so layout_ has to be filled by now.
  QAbstractItemView::doItemsLayout();
  setState(oldState);
}

void TLineList::reset() {
  DropLayout();
  QListView::reset();
}

void TLineList::setRootIndex(const QModelIndex& index) {
  QListView::setRootIndex(index);
  DropLayout();
}

void TLineList::rowsInserted(const QModelIndex& parent, int start, int end) {
  DropLayout();
  QListView::rowsInserted(parent, start, end);
}

void TLineList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // The base class may move the current line off the rows that are going; the layout is dropped
  // only after that.
  QListView::rowsAboutToBeRemoved(parent, start, end);
  DropLayout();
}

// Returns the first and last row met by an area in contents coordinates, both inclusive; {0, -1}
// means none and makes a loop over the pair run zero times. With 16-pixel lines, an area from y =
// 20 to 50 gives rows 1 to 3.
std::pair<int, int> TLineList::LinesIn(const QRect& area) const {
  const int lines = layout_.Lines;
  const int h = lineSize_.isValid() ? lineSize_.height() : 0;
  // the lines' column starts at x = 0 and has no right end; a point on the
  // lines' bottom edge still meets the last line
  if (lines <= 0 || area.right() < 0 || lines * h < area.top()) return {0, -1};
  // Without a height all lines lie at y = 0, so an area reaching that far meets them all. This
  // also keeps the divisions below from dividing by zero.
  if (h <= 0) return {0, area.bottom() >= 0 ? lines - 1 : -1};
  const int first = area.top() < 0 ? 0 : std::min(area.top() / h, lines - 1);
  if (area.bottom() < first * h) return {0, -1};
  return {first, std::min(area.bottom() / h, lines - 1)};
}

QRect TLineList::LineRect(int row) const {
  const QSize line = lineSize_.isValid() ? lineSize_ : QSize();
  return QRect(0, row * line.height(), std::max(line.width(), viewport()->width()), line.height());
}

QRect TLineList::rectForIndex(const QModelIndex& index) const {
  if (!IsLine(index)) return {};
  // Runs a pending layout first, so that the rectangle belongs to the present rows; the cast is
  // needed because callers are const.
  const_cast<TLineList*>(this)->executeDelayedItemsLayout();
  // A row can exist in the model and still have no place in the layout.
  if (index.row() >= layout_.Lines) return {};
  return LineRect(index.row());
}

QRect TLineList::visualRect(const QModelIndex& index) const {
  QRect rect = rectForIndex(index);
  if (!rect.isValid()) return rect;
  // lines are as wide as the list, and never narrower than their text
  rect.setLeft(0);
  rect.setWidth(std::max(rect.width(), std::max(layout_.Contents.width(), viewport()->width())));
  return rect.translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex TLineList::indexAt(const QPoint& point) const {
  const_cast<TLineList*>(this)->executeDelayedItemsLayout();
  const auto [first, last] = LinesIn(QRect(point.x() + horizontalOffset(), point.y() + verticalOffset(), 1, 1));
  if (first > last) return {};
  const QModelIndex index = model()->index(last, modelColumn(), rootIndex());
  return index.isValid() && visualRect(index).contains(point) ? index : QModelIndex();
}

int TLineList::horizontalOffset() const {
  // Right to left, the bar's value counts from the other end: at a maximum of 100, value 30 is an
  // offset of 70.
  return isRightToLeft() ? horizontalScrollBar()->maximum() - horizontalScrollBar()->value()
                         : horizontalScrollBar()->value();
}

int TLineList::verticalOffset() const {
  // the scroll bar counts lines; with none laid out it counts pixels
  const int value = verticalScrollBar()->value();
  if (verticalScrollMode() != ScrollPerItem || layout_.Lines <= 0) return value;
  // The bar's range does not go past Steps, so a larger value is left from an earlier range and
  // counts as the top.
  if (value > layout_.Steps + 1) return 0;
  // Three lines scrolled at 16 pixels a line are an offset of 48.
  return std::clamp(value, 0, layout_.Lines) * lineSize_.height();
}

void TLineList::scrollContentsBy(int dx, int dy) {
  if (layout_.Lines <= 0) return;
  if (verticalScrollMode() == ScrollPerItem && dy != 0) {
    // In this mode dy comes in lines, old value minus new, while the viewport scrolls in pixels.
    // Going from 3 to 5 gives dy = -2, previous = 3 and a shift of (3 - 5) * 16 = -32.
    const int value = std::clamp(verticalScrollBar()->value(), 0, layout_.Steps);
    const int previous = std::clamp(value + dy, 0, layout_.Steps);
    dy = (std::min(previous, layout_.Lines) - std::min(value, layout_.Lines)) * lineSize_.height();
  }
  if (isRightToLeft()) dx = -dx;
  // Areas still waiting for a repaint must be shifted along with the picture, so this comes before
  // the scroll.
  scrollDirtyRegion(dx, dy);
  viewport()->scroll(dx, dy);
}

int TLineList::PageSteps() const {
  // a page is as many whole lines as the viewport shows; every step when all fit
  const int length = viewport()->height();
  if (layout_.Lines <= 0) return 0;
  // One more than Steps makes the range's upper end negative, which the scroll bar treats as 0, so
  // there is nothing to scroll.
  if (layout_.Contents.height() <= length) return layout_.Steps + 1;
  const int h = lineSize_.isValid() ? lineSize_.height() : 0;
  return h > 0 ? length / h : 0;
}

void TLineList::updateGeometries() {
  if (geometry().isEmpty() || model()->rowCount(rootIndex()) <= 0 || model()->columnCount(rootIndex()) <= 0) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
  } else {
    const QSize step = LineSize();
    const QSize contents = layout_.Contents;
    QScrollBar* hbar = horizontalScrollBar();
    hbar->setSingleStep(step.width());
    hbar->setPageStep(viewport()->width());
    // with both bars shown as needed, one bar taking the room could call for
    // the other, and that one hide the first again: the horizontal bar shows
    // only when the lines need it
    const bool bothAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                              horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    // The room is measured as if no bar were shown, so the choice does not hang on the bars'
    // present state. In a room of 100 by 80, contents of 95 by 160 need the vertical bar; if that
    // is 15 wide, 95 exceeds the remaining 85 and the horizontal bar is wanted too.
    const QSize room = contentsRect().marginsRemoved(viewportMargins()).size();
    const bool verticalWanted = contents.height() > room.height();
    const bool horizontalWanted = verticalWanted ? contents.width() > room.width() - verticalScrollBar()->width()
                                                 : contents.width() > room.width();
    if (bothAsNeeded && !horizontalWanted)
      hbar->setRange(0, 0);
    else
      hbar->setRange(0, contents.width() - viewport()->width());

    QScrollBar* vbar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerItem) {
      if (layout_.Steps > 0) {
        const int pageSteps = PageSteps();
        vbar->setSingleStep(1);
        vbar->setPageStep(pageSteps);
        vbar->setRange(0, layout_.Steps - pageSteps);
      } else {
        vbar->setRange(0, 0);
      }
    } else {
      vbar->setSingleStep(step.height());
      vbar->setPageStep(viewport()->height());
      const bool horizontalShown = contents.width() > room.width();
      const bool verticalShown = horizontalShown ? contents.height() > room.height() - hbar->height()
                                                 : contents.height() > room.height();
      if (bothAsNeeded && !verticalShown)
        vbar->setRange(0, 0);
      else
        vbar->setRange(0, contents.height() - viewport()->height());
    }
  }
  // QListView's version is skipped here as well, because it would set the ranges from its own
  // layout.
  QAbstractItemView::updateGeometries();
  // the bars' new ranges may show or hide them: the viewport takes its size
  LayOutScrollArea();
  // With the horizontal bar switched off, lines are cut to the viewport instead of scrolling
  // sideways. The width is read only now, after the viewport has taken its size.
  if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
    layout_.Contents.setWidth(viewport()->width());
    horizontalScrollBar()->setRange(0, 0);
  }
}

void TLineList::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (index.parent() != rootIndex() || index.column() != modelColumn()) return;
  const QRect rect = visualRect(index);
  if (!rect.isValid()) return;
  const QRect area = viewport()->rect();
  if (hint == EnsureVisible && area.contains(rect)) {
    viewport()->update(rect);
    return;
  }
  int value;
  if (verticalScrollMode() == ScrollPerItem) {
    // This start value stays for a line that is in view vertically but wider than the viewport: it
    // fails the containment test above, yet neither edge test changes the hint.
    value = layout_.Steps < 0 ? 0 : std::clamp(verticalScrollBar()->value(), 0, layout_.Lines);
    if (hint == EnsureVisible && rect.top() < area.top())
      hint = PositionAtTop;
    else if (hint == EnsureVisible && rect.bottom() > area.bottom())
      hint = PositionAtBottom;
    // the lines that fit above and with this one, itself counted
    const int row = index.row(), h = rect.height();
    const int shown = h > 0 ? std::min(row + 1, std::max(1, area.height() / h)) : row + 1;
    switch (hint) {
      case PositionAtTop: value = row; break;
      case PositionAtBottom: value = row - shown + 1; break;
      case PositionAtCenter: value = row - shown / 2; break;
      default: break;
    }
  } else {
    // rect is in viewport coordinates, so its top is the distance to scroll to bring the line to
    // the upper edge. When aligning to the bottom, the smaller of two distances keeps the top of
    // an overly tall line in view.
    value = verticalScrollBar()->value();
    if (hint == PositionAtTop || (hint == EnsureVisible && rect.top() < area.top()))
      value += rect.top();
    else if (hint == PositionAtBottom || (hint == EnsureVisible && rect.bottom() > area.bottom()))
      value += std::min(rect.top(), rect.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
      value += rect.top() - (area.height() - rect.height()) / 2;
  }
  // The scroll bar clamps the value to its range, so a centred line near either end needs no check
  // of its own.
  verticalScrollBar()->setValue(value);
}

// Picks the row whose centre is nearest to the target's. Lines share one horizontal extent, so for
// the line rectangles moveCursor passes, the vertical distance decides. An empty pair gives an
// invalid index.
QModelIndex TLineList::ClosestLine(const QRect& target, std::pair<int, int> lines) const {
  int shortest = INT_MAX;
  QModelIndex closest;
  for (int row = lines.first; row <= lines.second; ++row) {
    const QRect r = LineRect(row);
    int distance;
    if ((target.center().x() >= r.x() && target.center().x() < r.right()) ||
        (r.center().x() >= target.x() && r.center().x() < target.right()))
      distance = std::abs(r.center().y() - target.center().y());
    else if ((target.center().y() >= r.y() && target.center().y() < r.bottom()) ||
             (r.center().y() >= target.y() && r.center().y() < target.bottom()))
      distance = std::abs(r.center().x() - target.center().x());
    else
      distance = (r.center() - target.center()).manhattanLength();
    // Strictly less, so of two rows equally far away the upper one wins.
    if (distance < shortest) {
      shortest = distance;
      closest = model()->index(row, modelColumn(), rootIndex());
    }
  }
  return closest;
}

QModelIndex TLineList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const int rows = model()->rowCount(rootIndex());
  const auto usable = [this](int row) {
    return (model()->flags(model()->index(row, modelColumn(), rootIndex())) & Qt::ItemIsEnabled) != 0;
  };
  const auto line = [this](int row) { return model()->index(row, modelColumn(), rootIndex()); };
  const QModelIndex current = currentIndex();
  // With no current line, whichever key was pressed leads to the first enabled line.
  if (!current.isValid()) {
    int row = 0;
    while (row < rows && !usable(row)) ++row;
    return row < rows ? line(row) : QModelIndex();
  }
  if (cursorAction == MoveUp || cursorAction == MovePrevious) {
    int row = current.row() - 1;
    while (row >= 0 && !usable(row)) --row;
    // At the top the current line stays; the movement does not wrap round.
    return row >= 0 ? line(row) : current;
  }
  if (cursorAction == MoveDown || cursorAction == MoveNext) {
    int row = current.row() + 1;
    while (row < rows && !usable(row)) ++row;
    return row < rows ? line(row) : current;
  }
  const QRect initial = rectForIndex(current);
  QRect rect = initial;
  // No rectangle means the current line is not laid out, so paging has nothing to measure from.
  if (rect.isEmpty()) return line(0);
  const QSize contents = layout_.Contents;
  const int page = viewport()->height();
  // Starts as an empty pair so that the paging loops below run at least once before met is used.
  std::pair<int, int> met{0, -1};
  switch (cursorAction) {
    case MoveLeft:
    case MoveRight:
      return current;  // one column: nothing beside a line
    case MovePageUp: {
      // A line as tall as the page leaves no room for a second one, so paging moves by a single
      // line.
      if (rect.height() >= page) return moveCursor(MoveUp, modifiers);
      // the line a page up whose top is still within a page of the current line's bottom
      rect.moveTop(rect.top() - page + 1);
      if (rect.top() < rect.height()) {
        rect.setTop(0);
        rect.setBottom(1);
      }
      QModelIndex found = current;
      // The probe slides down pixel by pixel until the nearest line it meets fits on one page with
      // the current line. With 16-pixel lines and a page of 100, row 20 ends at 335, so the top
      // must lie beyond 235: row 14 at 224 fails, row 15 at 240 is taken.
      while (met.first > met.second || rectForIndex(found).top() <= initial.bottom() - page || rect.top() <= 0) {
        rect.translate(0, 1);
        if (rect.bottom() <= 0) return current;
        met = LinesIn(rect);
        found = ClosestLine(initial, met);
      }
      return found;
    }
    case MovePageDown: {
      if (rect.height() >= page) return moveCursor(MoveDown, modifiers);
      rect.moveTop(rect.top() + page - 1);
      // Near the end the probe starts at the contents' bottom edge, as a full page further down
      // there would be no lines to meet.
      if (rect.bottom() > contents.height() - rect.height()) {
        rect.setTop(contents.height() - 1);
        rect.setBottom(contents.height());
      }
      QModelIndex found = current;
      // The mirror of paging up: row 20 starts at 320, so the bottom must be below 420. Row 26
      // ends at 431 and fails, row 25 ends at 415 and is taken.
      while (met.first > met.second || rectForIndex(found).bottom() >= page + initial.top() ||
             rect.bottom() > contents.height()) {
        rect.translate(0, -1);
        if (rect.top() >= contents.height()) return current;
        met = LinesIn(rect);
        found = ClosestLine(initial, met);
      }
      return found;
    }
    case MoveHome:
      return line(0);
    case MoveEnd:
      return line(layout_.Lines - 1);
    default:
      return current;
  }
}

void TLineList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!selectionModel()) return;
  // The rectangle arrives in viewport coordinates, while LinesIn expects contents coordinates.
  const QPoint offset(horizontalOffset(), verticalOffset());
  const auto lineAt = [this](QPoint p) {
    const auto [first, last] = LinesIn(QRect(p, QSize(1, 1)));
    return first > last ? -1 : last;
  };
  executeDelayedItemsLayout();
  QItemSelection selection;
  const auto enabled = [this](int row) {
    return (model()->flags(model()->index(row, modelColumn(), rootIndex())) & Qt::ItemIsEnabled) != 0;
  };
  if (rect.width() == 1 && rect.height() == 1) {
    // a click: the line under it
    const int row = lineAt(rect.topLeft() + offset);
    if (row >= 0 && enabled(row)) {
      const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
      selection.select(index, index);
    }
  } else if (state() == DragSelectingState) {
    // A dragged rectangle selects the lines it meets as one range.
    const auto [first, last] = LinesIn(rect.translated(offset));
    if (first <= last)
      selection.select(model()->index(first, modelColumn(), rootIndex()),
                       model()->index(last, modelColumn(), rootIndex()));
  } else {
    // from the line at one corner to the line at the other
    const int a = lineAt(rect.topLeft() + offset), b = lineAt(rect.bottomRight() + offset);
    // If either corner misses the lines or hits a disabled one, nothing is added to the selection.
    if (a >= 0 && b >= 0 && enabled(a) && enabled(b))
      selection.select(model()->index(std::min(a, b), modelColumn(), rootIndex()),
                       model()->index(std::max(a, b), modelColumn(), rootIndex()));
  }
  // An empty selection is passed on too, so that a command with the Clear flag still drops the old
  // one.
  selectionModel()->select(selection, command);
}

bool TLineList::viewportEvent(QEvent* event) {
  // the line under the mouse is drawn hovered, as the item view tracks it
  switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
      // Outside the lines indexAt gives an invalid index, so no line is drawn hovered.
      hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
      break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
      hover_ = QPersistentModelIndex();
      break;
    default:
      break;
  }
  return QListView::viewportEvent(event);
}

void TLineList::paintEvent(QPaintEvent* event) {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QStylePainter painter(viewport());
  // the lines laid out in the dirty area, without laying them out afresh
  const auto [first, last] = LinesIn(event->rect().translated(horizontalOffset(), verticalOffset()));
  const QModelIndex current = currentIndex();
  const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
  const QStyle::State state = option.state;
  const bool enabled = (state & QStyle::State_Enabled) != 0;
  // Uses the contents' width as well, so that a line scrolled sideways is painted to its full
  // length.
  const int maxWidth = std::max(viewport()->width(), layout_.Contents.width());
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    if (!index.isValid()) continue;
    option.rect = visualRect(index);
    option.rect.setWidth(std::min(maxWidth, option.rect.width()));
    // One option object serves all rows, so the flags set for the previous line must be wiped
    // first.
    option.state = state;
    if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (enabled) {
      QPalette::ColorGroup group = QPalette::Normal;
      if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
        option.state &= ~QStyle::State_Enabled;
        group = QPalette::Disabled;
      }
      option.palette.setCurrentColorGroup(group);
    }
    if (focus && current == index) {
      option.state |= QStyle::State_HasFocus;
      // The local variable state hides the view's method of that name, hence this->.
      if (this->state() == EditingState) option.state |= QStyle::State_Editing;
    }
    option.state.setFlag(QStyle::State_MouseOver, index == hover_);
    if (alternatingRowColors()) {
      option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
      // The row's background is drawn without the Selected flag so that it gets the alternating
      // colour; the flag is then put back for the delegate, which draws the selection.
      const QStyle::State kept = option.state;
      option.state &= ~QStyle::State_Selected;
      painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
      option.state = kept;
    }
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

// The parent owns the returned list and deletes it; the caller only borrows the pointer.
TLineList* MakeLineList(const char* name, QWidget* parent, int x, int y, int w, int h) {
  auto* l = new TLineList(parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, h);
  return l;
}
