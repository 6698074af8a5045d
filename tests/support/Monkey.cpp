/*
 * Drives one of the two editor windows with random clicks, keys, typed numbers, drags, menu
 * entries and timer ticks, and after each event compares the document's tables with their rules
 * and with the lists on screen. TMonkey::Run holds the order: start on copied example files,
 * record the starting bytes, loop over the events, then undo back to the start and redo forward
 * again, comparing bytes on the way. The two window classes supply the start, the checks and the
 * byte form through virtual methods. Events, made-up dialog answers and the choice of start draw
 * from one generator, so an extra draw anywhere shifts all that follows.
 */
#include "support/Monkey.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "animate/TagEditing.h"
#include "app/ConnectList.h"
#include "app/ViewImage.h"
#include "app/animate/AnimationWindow.h"
#include "app/modeller/ModellerWindow.h"
#include "files/RigFile.h"
#include "files/SksFile.h"
#include "model/Latin1.h"
#include "model/TextForms.h"
#include "rig/Validate.h"
#include "support/ListLines.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

namespace {

using TRng = std::mt19937_64;

// Gives 0 to n - 1. For n of 1 or less it gives 0 without touching the generator, so a choice
// among one item does not move the sequence on. How the distribution maps raw numbers is left to
// the standard library, so a seed repeats its run only with the same library.
int Below(TRng& rng, int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
// With percent 15, draws 0 to 14 give true and 15 to 99 give false.
bool Chance(TRng& rng, int percent) { return Below(rng, 100) < percent; }
// The list must not be empty: Below would give 0, and there is no item 0 to refer to. The result
// points into the list, which therefore has to outlive it.
template <class T>
const T& OneOf(TRng& rng, const std::vector<T>& items) {
  return items[static_cast<size_t>(Below(rng, static_cast<int>(items.size())))];
}

// The scripted answers first (the start-up's), then answers made up from the
// seed: a Yes or a No, one of two choices or Cancel, a name that is fine, empty, too long or not Latin-1, an
// axis to turn the mesh about, a save into the run's folder (a fresh name, one
// saved before, a missing folder, a folder itself) or a cancelled dialog.
class TRandomDialogs : public ScriptedDialogs {
 public:
  TRandomDialogs(TRng& rng, const TTempDir& folder, std::string ending)
      : rng_(rng), folder_(folder), ending_(std::move(ending)) {}

  bool YesNo(const std::string& text, const std::string& caption) override {
    // While the queue holds an answer, the base class handles the call and nothing is drawn here,
    // so the start-up's questions do not shift the sequence. The other dialogs follow the same
    // pattern.
    if (!YesNoAnswers.empty()) return ScriptedDialogs::YesNo(text, caption);
    Log.push_back({"YesNo", text, caption});
    return Chance(rng_, 50);
  }

  std::optional<int> Choose(const std::string& text, const std::string& caption, const std::string& first,
                            const std::string& second) override {
    if (!ChooseAnswers.empty()) return ScriptedDialogs::Choose(text, caption, first, second);
    Log.push_back({"Choose", text, caption});
    // Three equal outcomes: 0 and 1 are returned as they are, and 2 becomes the empty optional.
    const int answer = Below(rng_, 3);
    return answer == 2 ? std::nullopt : std::optional<int>(answer);
  }

  std::string InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultText) override {
    if (!InputAnswers.empty()) return ScriptedDialogs::InputBox(caption, prompt, defaultText);
    Log.push_back({"InputBox", prompt, caption});
    // One list serves every prompt, so a question for a name may get an axis letter or a number,
    // and the other way round. The literal with the escapes is split before its last letter
    // because "e" is a hex digit and would otherwise be read as part of the escape.
    static const std::vector<std::string> kAnswers = {
        "", "Legs", "Head", "Arm " + std::to_string(1), "Gr\xc3\xbc\xc3\x9f" "e", "\xe4\xb8\xad",
        std::string(300, 'x'), " ", "1.5", "-", "y", "X", "z"};
    // The return type has no separate value for a refusal, so Cancel shows as the default text
    // handed back unchanged.
    if (Chance(rng_, 15)) return defaultText;  // Cancel
    return OneOf(rng_, kAnswers);
  }

  using Dialogs::OpenFile;
  std::optional<std::string> OpenFile(const std::string& filter, const std::string& suggested) override {
    if (!OpenAnswers.empty()) return ScriptedDialogs::OpenFile(filter, suggested);
    Log.push_back({"OpenFile", filter, suggested});
    // With the queue empty the dialog is always cancelled, so no random event brings in another
    // file through it.
    return std::nullopt;
  }

  std::optional<std::string> SaveFile(const std::string& filter) override {
    if (!SaveAnswers.empty()) return ScriptedDialogs::SaveFile(filter);
    Log.push_back({"SaveFile", filter, ""});
    // Draws 0 to 3 each pick one special case; 4 and 5 both fall to the default, so a usable name
    // comes up twice as often as each of the others. With just three numbered names, later saves
    // soon land on earlier ones.
    switch (Below(rng_, 6)) {
      case 0: return std::nullopt;
      case 1: return folder_.Path("missing/model" + ending_);
      case 2: return folder_.Root().string();
      case 3: return folder_.Path("noending");
      default: return folder_.Path("model" + std::to_string(Below(rng_, 3)) + ending_);
    }
  }

 private:
  TRng& rng_;
  const TTempDir& folder_;
  std::string ending_;
};

QStringList Items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Key and Mods make the event that is sent; Name is the text for it in the failure report.
struct TKey {
  Qt::Key Key;
  Qt::KeyboardModifiers Mods;
  const char* Name;
};
// Shift+Tab is entered as Key_Backtab with the Shift modifier, because that is the key Qt reports
// for it.
const std::vector<TKey>& Keys() {
  static const std::vector<TKey> keys = {
      {Qt::Key_0, {}, "0"}, {Qt::Key_1, {}, "1"}, {Qt::Key_2, {}, "2"}, {Qt::Key_5, {}, "5"},
      {Qt::Key_9, {}, "9"}, {Qt::Key_Minus, {}, "-"}, {Qt::Key_Plus, {}, "+"},
      {Qt::Key_Period, {}, "."}, {Qt::Key_Comma, {}, ","}, {Qt::Key_Return, {}, "Return"},
      {Qt::Key_Enter, {}, "Enter"}, {Qt::Key_Escape, {}, "Escape"}, {Qt::Key_Tab, {}, "Tab"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"}, {Qt::Key_A, {}, "a"},
      {Qt::Key_E, {}, "e"}, {Qt::Key_X, {}, "x"}, {Qt::Key_Backspace, {}, "Backspace"},
      {Qt::Key_Delete, {}, "Delete"}, {Qt::Key_Up, {}, "Up"}, {Qt::Key_Down, {}, "Down"},
      {Qt::Key_Left, {}, "Left"}, {Qt::Key_Right, {}, "Right"}, {Qt::Key_Home, {}, "Home"},
      {Qt::Key_End, {}, "End"}, {Qt::Key_PageUp, {}, "PageUp"}, {Qt::Key_PageDown, {}, "PageDown"},
      {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"}, {Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y"},
      {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
      {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"}};
  return keys;
}

// What both windows share: the events and the run; each window adds its start,
// its tables' rules and its file bytes.
class TMonkey {
 public:
  // Members are built in the order they are declared, not in the order written here: generator,
  // folder, dialogs. The dialogs keep references to the first two, so that order must stay.
  TMonkey(uint64_t seed, const char* ending) : rng_(seed), dialogs_(rng_, folder_, ending) {}
  // Virtual because RunMonkey destroys the window's own class through a TMonkey pointer.
  virtual ~TMonkey() = default;

  // A failure inside the loop carries the event's index, counted from 0; one before or after the
  // loop carries -1. Events counts the events begun, so a failure at index 4 leaves it at 5.
  TMonkeyResult Run(long events) {
    TMonkeyResult result;
    if (std::string why = Start(); !why.empty()) return Fail(result, -1, "start: " + why);
    QWidget& window = Window();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return Fail(result, -1, "the window is not shown");
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return Fail(result, -1, "the window is not active");
    // Taken once the window is shown and active, so that whatever showing it does to the document
    // belongs to the starting state. The undo walk has to come back to exactly these bytes.
    startBytes_ = FileBytes();
    // The walk puts this zoom back before each comparison; otherwise a zoom changed during the run
    // would make equal documents differ.
    startScale_ = Scale();
    for (long e = 0; e < events; ++e) {
      result.Events = e + 1;
      // Nothing here reads the log between events, and without this it would grow for the whole
      // run.
      dialogs_.Log.clear();
      try {
        Event();
      } catch (const std::exception& ex) {
        return Fail(result, e, std::string("an exception left the event: ") + ex.what());
      }
      // An open popup takes the mouse and keyboard input, so one left standing would swallow the
      // events that follow.
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      // The tables go first because the list checks rely on them: they use the stored counts as
      // loop limits and follow the model pointer without testing it.
      if (std::string why = CheckTables(); !why.empty()) return Fail(result, e, why);
      if (std::string why = CheckLists(); !why.empty()) return Fail(result, e, why);
    }
    if (std::string why = UndoAndRedoAll(); !why.empty()) return Fail(result, -1, why);
    return result;
  }

 protected:
  // Called from Run and not from the constructor, where a virtual call would not reach the
  // window's class. An empty string means success and any other text is the reason for failing;
  // the two checks below report the same way.
  virtual std::string Start() = 0;
  virtual QWidget& Window() = 0;
  virtual QMenu* Menu() = 0;
  // The menu entries the run leaves out: they leave the window ("Exit", and the
  // switches to the other window).
  virtual std::vector<std::string> LeavingEntries() = 0;
  virtual std::vector<TVec3> Points() = 0;  // where drags on the view start and end
  virtual TViewTransform Transform() = 0;
  virtual float Scale() = 0;                // the zoom: kept by the file, but a view
  virtual void SetScale(float scale) = 0;
  virtual std::vector<uint8_t> FileBytes() = 0;  // never throws
  virtual std::string NextRedo() = 0;             // the kind of step the next redo makes
  virtual bool CanUndo() = 0;
  virtual bool CanRedo() = 0;
  virtual QAction* UndoEntry() = 0;
  virtual QAction* RedoEntry() = 0;
  virtual void Tick() = 0;
  // Controls asks this for each widget; an override takes out a button whose click would end the
  // run's hold on its window.
  virtual bool Clickable(QWidget* widget) { return widget != nullptr; }
  // Ends an edit still open in a form, as its Cancel would: the end of an
  // edit forgets its steps, so an undo walk past its start could not redo them.
  virtual void EndOpenEdit() {}
  virtual std::string CheckTables() = 0;
  virtual std::string CheckLists() = 0;

  TRng rng_;
  TTempDir folder_;
  TRandomDialogs dialogs_;

 private:
  // Fills in the caller's result and returns a copy of it, so a failing step can end Run in one
  // statement. The events are listed oldest first.
  TMonkeyResult Fail(TMonkeyResult& result, long event, const std::string& why) {
    result.Failed = true;
    result.FailedEvent = event;
    result.What = why + "\nlast events:";
    for (const std::string& e : recent_) result.What += "\n  " + e;
    return result;
  }

  // Keeps the last twelve notes: a thirteenth pushes out the first. Callers note an event before
  // sending its input or triggering its entry, so the one that fails or throws is on the list too.
  // An event that finds nothing to act on leaves no note.
  void Note(std::string what) {
    if (recent_.size() == 12) recent_.pop_front();
    recent_.push_back(std::move(what));
  }

  void Event() {
    // One draw is held against rising limits, so each share is the gap between two of them: 35 in
    // 100 are clicks, 25 keys, 10 typed tokens, 15 drags, 10 menu entries and 5 ticks. A draw of
    // 62, for instance, types a token.
    const int kind = Below(rng_, 100);
    if (kind < 35) Click();
    else if (kind < 60) Key();
    else if (kind < 70) TypeToken();
    else if (kind < 85) Drag();
    else if (kind < 95) MenuEntry();
    else {
      // The redraw handler is called directly, so this tick falls where the seed puts it and not
      // after a real wait.
      Note("tick");
      Tick();
    }
  }

  // A visible, enabled control that a user could click.
  std::vector<QWidget*> Controls() {
    // Gathered anew for each click, since earlier events may have shown, hidden, enabled or
    // disabled controls. The search goes down through nested children as well.
    std::vector<QWidget*> out;
    for (QWidget* c : Window().findChildren<QWidget*>()) {
      if (!c->isVisible() || !c->isEnabled() || !Clickable(c)) continue;
      // Spin boxes and editable combo boxes have a line edit of their own as a child. Counting it
      // as a field too would enter the same control twice and make it twice as likely to be drawn.
      const bool field = qobject_cast<QLineEdit*>(c) && !qobject_cast<QAbstractSpinBox*>(c->parent()) &&
                         !qobject_cast<QComboBox*>(c->parent());
      if (qobject_cast<QPushButton*>(c) || qobject_cast<QRadioButton*>(c) ||
          qobject_cast<QListView*>(c) || qobject_cast<QTabBar*>(c) || qobject_cast<QScrollBar*>(c) ||
          qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<QComboBox*>(c) || field)
        out.push_back(c);
    }
    return out;
  }

  void Click() {
    const std::vector<QWidget*> controls = Controls();
    if (controls.empty()) return;
    QWidget* c = OneOf(rng_, controls);
    const std::string name = c->objectName().toStdString();
    // QListWidget derives from QListView, so this branch serves both kinds of list.
    if (auto* list = qobject_cast<QListView*>(c)) {
      const int count = list->model()->rowCount();
      if (count == 0 || Chance(rng_, 10)) {
        Note("click below the lines of " + name);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(2, list->viewport()->height() - 2));
        return;
      }
      const int row = Below(rng_, count);
      const QModelIndex line = list->model()->index(row, 0);
      // Scrolling comes before visualRect is asked, since that rectangle is in the viewport's
      // coordinates: for a line out of view its centre would lie outside, and the click would
      // miss.
      list->scrollTo(line);
      Note("click line " + std::to_string(row) + " of " + name);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(line).center());
    } else if (auto* tabs = qobject_cast<QTabBar*>(c)) {
      const int tab = Below(rng_, tabs->count());
      Note("click tab " + std::to_string(tab));
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    } else if (auto* box = qobject_cast<QComboBox*>(c)) {
      // a click would open the drop-down, which takes the input: the keys choose
      box->setFocus();
      static const std::vector<TKey> kChoiceKeys = {
          {Qt::Key_Down, {}, "Down"}, {Qt::Key_Up, {}, "Up"}, {Qt::Key_Home, {}, "Home"}, {Qt::Key_End, {}, "End"}};
      const TKey& key = OneOf(rng_, kChoiceKeys);
      Note(std::string("key ") + key.Name + " in " + name);
      QTest::keyClick(box, key.Key, key.Mods);
    } else {
      // anywhere on the control: the arrows of a number field, the groove of a bar
      const QPoint at(Below(rng_, std::max(1, c->width())), Below(rng_, std::max(1, c->height())));
      // The point lies on the control: a width of 120 gives an x from 0 to 119. The position goes
      // into the note because what a click does to a bar or a number field depends on where it
      // lands.
      Note("click " + name + " at (" + std::to_string(at.x()) + "," + std::to_string(at.y()) + ")");
      QTest::mouseClick(c, Qt::LeftButton, {}, at);
    }
  }

  // Asked anew for each use, as clicks and keys move the focus. When the focus is nowhere or in
  // another top-level window, the keys go to the window itself, so they do not end up outside the
  // one being tested.
  QWidget* Focused() {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == &Window() ? focus : &Window();
  }

  void Key() {
    const TKey& key = OneOf(rng_, Keys());
    QWidget* to = Focused();
    // Noted with the target found before sending, because the key may itself move the focus
    // elsewhere.
    Note(std::string("key ") + key.Name + " to " + to->objectName().toStdString());
    QTest::keyClick(to, key.Key, key.Mods);
  }

  // A number typed whole, often followed by Return: most of them valid.
  void TypeToken() {
    // Beside plain numbers stand forms that a field may refuse or read differently: an exponent, a
    // decimal comma, a double minus, a lone point, letters, and a whole number too large for 32
    // bits.
    static const std::vector<std::string> kTokens = {"0", "1", "-1", "2.5", "-0.75", "100", "250", "1000",
                                                     "45", "-90", "360", "1e3", "1,5", "--1", ".", "abc",
                                                     "99999999999", "0.0001"};
    const std::string& token = OneOf(rng_, kTokens);
    QWidget* to = Focused();
    const bool enter = Chance(rng_, 50);
    Note("type \"" + token + "\"" + (enter ? " Return" : "") + " to " + to->objectName().toStdString());
    QTest::keyClicks(to, Q(token));
    // The focus is looked up again, since the characters just typed may have moved it.
    if (enter) QTest::keyClick(Focused(), Qt::Key_Return);
  }

  // Six times in ten this aims near a point of the model, so that drags often catch something; the
  // shift is -3 to 3 pixels each way. A projected x of 200.7 is cut to 200, and a draw of 5 makes
  // it 200 + 5 - 3 = 202. With no points, or one out of reach, it falls back to any pixel of the
  // view.
  QPoint ViewPoint(QWidget* image) {
    const std::vector<TVec3> points = Points();
    if (!points.empty() && Chance(rng_, 60)) {
      const TScreenPointF s = ModelToScreen(Transform(), OneOf(rng_, points));
      // a point the mouse can reach: on the view, or just past its edge while dragging
      const auto reachable = [](float v, int size) { return std::isfinite(v) && v > -50 && v < size + 50; };
      // Tested before the casts, because turning a float that is not finite or too large into an
      // int is undefined. On a view 400 wide, an x between -50 and 450 passes, both ends excluded.
      if (reachable(s.sx, image->width()) && reachable(s.sy, image->height()))
        return {static_cast<int>(s.sx) + Below(rng_, 7) - 3, static_cast<int>(s.sy) + Below(rng_, 7) - 3};
    }
    return {Below(rng_, std::max(1, image->width())), Below(rng_, std::max(1, image->height()))};
  }

  void Drag() {
    QWidget* image = Window().findChild<TViewImage*>("Image1");
    if (!image || !image->isVisible()) return;
    // Both ends are chosen before the button goes down, while the view still stands as it did when
    // the points were projected.
    const QPoint from = ViewPoint(image), to = ViewPoint(image);
    Note("drag on the view from (" + std::to_string(from.x()) + "," + std::to_string(from.y()) + ") to (" +
         std::to_string(to.x()) + "," + std::to_string(to.y()) + ")");
    QTest::mousePress(image, Qt::LeftButton, {}, from);
    QTest::mouseMove(image, (from + to) / 2);
    QTest::mouseMove(image, to);
    QTest::mouseRelease(image, Qt::LeftButton, {}, to);
  }

  // An entry of the popup menu as it stands when opened (greyed ones do nothing).
  void MenuEntry() {
    QMenu* menu = Menu();
    // The menu is not opened on screen, so the signal is sent by hand to let whatever is tied to
    // its opening run first. The enabled states read below depend on that.
    emit menu->aboutToShow();
    std::vector<QAction*> entries;
    // Entries to leave out are matched by object name, not by the text shown, so rewording an
    // entry does not bring it back in.
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !std::ranges::count(LeavingEntries(), a->objectName().toStdString()))
        entries.push_back(a);
    if (entries.empty()) return;
    QAction* entry = OneOf(rng_, entries);
    Note("menu entry \"" + entry->text().toStdString() + "\"" + (entry->isEnabled() ? "" : " (greyed)"));
    if (entry->isEnabled()) entry->trigger();
  }

  // Lets the undo walk keep one number for each step instead of a whole file. Equal bytes always
  // give equal hashes, so two different hashes prove that the bytes differ.
  static size_t Hash(const std::vector<uint8_t>& bytes) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Through the popup menu's entries, one step at a time: after each redo the
  // bytes are those the step's undo started from.
  std::string UndoAndRedoAll() {
    EndOpenEdit();
    std::vector<size_t> before;  // the bytes' hash before each undo, last step first
    // The document says whether a step is left, while the step itself is taken through the menu
    // entry. The two must agree: a greyed entry with steps remaining is a failure, not the end of
    // the walk.
    while (CanUndo()) {
      SetScale(startScale_);
      before.push_back(Hash(FileBytes()));
      emit Menu()->aboutToShow();
      if (!UndoEntry()->isEnabled()) return "\"Undo\" is greyed while there is something to undo";
      UndoEntry()->trigger();
    }
    SetScale(startScale_);
    // The starting bytes are at hand in full, so this comparison needs no hash.
    if (FileBytes() != startBytes_) return "undoing every edit does not give the starting bytes";
    for (size_t k = 0; k < before.size(); ++k) {
      emit Menu()->aboutToShow();
      if (!CanRedo() || !RedoEntry()->isEnabled())
        return "\"Redo\" is greyed after " + std::to_string(k) + " of " + std::to_string(before.size()) +
               " steps";
      // Asked before the redo is triggered; afterwards it would name the step that follows.
      const std::string kind = NextRedo();
      RedoEntry()->trigger();
      SetScale(startScale_);
      // The hashes were stored last state first, so they are read from the back. After three undos
      // they stand for states 3, 2, 1; the first redo, k = 0, must give state 1, found at index 3
      // - 1 - 0 = 2.
      if (Hash(FileBytes()) != before[before.size() - 1 - k])
        return "redoing step " + std::to_string(k) + " of " + std::to_string(before.size()) +
               " (" + kind + ") does not give the bytes it had";
    }
    return {};
  }

  std::deque<std::string> recent_;
  std::vector<uint8_t> startBytes_;
  float startScale_ = 0;
};

// The example files copied into the run's folder: saves write over the file opened.
std::string Copied(const TTempDir& folder, const char* name) {
  // Copied once for each folder: a second call with the same name returns the copy as it now
  // stands, with anything saved over it.
  const std::string to = folder.Path(name);
  if (!std::filesystem::exists(to)) TTempDir::Write(to, TTempDir::Read(std::string(MARLO_EXAMPLES) + "/" + name));
  return to;
}

class TModellerMonkey : public TMonkey {
 public:
  // The window is built on the dialogs of the base class, which is complete before w_ is made and
  // outlives it.
  explicit TModellerMonkey(uint64_t seed) : TMonkey(seed, ".sks"), w_(dialogs_, TScreenSize{1024, 768}) {}

 protected:
  std::string Start() override {
    // an imported mesh with no skeleton, or the example skeleton with body parts
    std::string model;
    if (Chance(rng_, 50)) {
      model = Copied(folder_, "Character.MSH");
      // Queued for the mesh start alone. A start-up question that finds no queued answer gets a
      // random one from TRandomDialogs, so what the start needs has to be in place before StartOn.
      dialogs_.InputAnswers = {"1.8"};
    } else {
      model = Copied(folder_, "Character.sks");
    }
    dialogs_.OpenAnswers = {Copied(folder_, "Character.bmp")};
    if (w_.StartOn(model).Kind != TStartUpResult::kModeller) return "the example does not open";
    return {};
  }
  QWidget& Window() override { return w_; }
  QMenu* Menu() override { return w_.popupMenu; }
  std::vector<std::string> LeavingEntries() override { return {"N1"}; }
  std::vector<TVec3> Points() override {
    // The vertices are taken up to SkelVertexCount, not to the end of the table; entries past the
    // count are not part of the skeleton.
    std::vector<TVec3> points(w_.Doc.Rig().Skeleton.SkelVertices.begin(),
                              w_.Doc.Rig().Skeleton.SkelVertices.begin() + w_.Doc.Rig().Skeleton.SkelVertexCount);
    // Every seventh mesh vertex, so 20 vertices give 0, 7 and 14. That spreads targets over the
    // mesh while keeping short a list that is built anew for both ends of each drag.
    for (int i = 0; i < w_.Doc.Rig().Mesh.VertexCount; i += 7) points.push_back(w_.Doc.Rig().Mesh.Vertices[i]);
    return points;
  }
  // "Animate" hands the model to the animation window, which this run has not
  bool Clickable(QWidget* widget) override { return widget != w_.animateButton; }
  void EndOpenEdit() override {
    // isHidden asks about the group itself, where isVisible would also depend on the widgets
    // around it.
    if (!w_.EditPanel().editGroup->isHidden()) w_.EditPanel().cancelButton->click();
  }
  TViewTransform Transform() override { return w_.CurrentTransform(); }
  float Scale() override { return w_.Doc.Rig().Mesh.Scale; }
  void SetScale(float scale) override { w_.Doc.SetZoom(scale); }
  std::vector<uint8_t> FileBytes() override {
    // A rig that cannot be encoded still needs a value to compare, so the error text takes the
    // place of the bytes. Two states refused with the same message then count as equal, and the
    // undo walk can go on through them.
    try {
      return EncodeSks(w_.Doc.Rig());
    } catch (const std::exception& e) {
      const std::string text = std::string("unsaved: ") + e.what();
      return {text.begin(), text.end()};
    }
  }
  std::string NextRedo() override {
    static const char* kNames[] = {"add vertex", "edit vertex", "delete vertex",  "add bone",
                                   "replace bone", "delete bone", "add body part", "delete body part",
                                   "assign body part", "rectangle", "turn mesh", "link to nearest bones",
                                   "mirror skeleton"};
    // Stops the build when a kind of step is added or removed without its name. It compares the
    // counts only, so the names must be kept by hand in the order of the variant's alternatives,
    // which index() follows.
    static_assert(std::size(kNames) == std::variant_size_v<TModellerStep>);
    const TModellerStep* step = w_.Doc.History().NextRedo();
    return step ? kNames[step->index()] : "none";
  }
  bool CanUndo() override { return w_.Doc.CanUndo(); }
  bool CanRedo() override { return w_.Doc.CanRedo(); }
  QAction* UndoEntry() override { return w_.undoEntry; }
  QAction* RedoEntry() override { return w_.redoEntry; }
  void Tick() override { w_.OnRedrawTimer(); }

  std::string CheckTables() override {
    if (std::string why = ValidateSkeleton(w_.Doc.Rig().Mesh, w_.Doc.Rig().Skeleton); !why.empty()) return why;
    // Goes through the whole table and not just to the mesh's vertex count, so a flag left set
    // beyond the mesh is found as well.
    if (!IsBoneForm(w_.Doc.Edit().EditMode))
      for (int v = 0; v < TSkeleton::kTableSize; ++v)
        if (w_.Doc.Flags().MeshVertexChosen[v]) return "a mesh vertex is chosen with no bone form open";
    return {};
  }

  std::string CheckLists() override {
    // The expected lines are built from the tables and compared as whole lists, so a wrong order,
    // a missing line and a stale text each fail.
    const TSkeleton& s = w_.Doc.Rig().Skeleton;
    QStringList vertices, bones;
    for (int i = 0; i < s.SkelVertexCount; ++i) vertices << Q(VertexLine(s.SkelVertices[i]));
    for (int i = 0; i < s.BoneCount; ++i) bones << Q(BoneLine(i));
    if (Lines(w_.vertexList) != vertices) return "the vertex list is not the skeleton vertex table";
    if (Lines(w_.boneList) != bones) return "the bone list is not the bone table";
    if (IsBoneForm(w_.Doc.Edit().EditMode) && w_.EditPanel().connectList->isVisible()) {
      // Compared as sets, so the order of the connect lines does not matter and a line that
      // appears twice counts once.
      std::set<QString> chosen, listed;
      for (int v = 0; v < w_.Doc.Rig().Mesh.VertexCount; ++v)
        if (w_.Doc.Flags().MeshVertexChosen[v]) chosen.insert(Q(ConnectLine(v)));
      for (const QString& line : Lines(w_.EditPanel().connectList)) listed.insert(line);
      if (chosen != listed) return "the connect list is not the chosen mesh vertices";
    }
    if (w_.bodyPartList->isVisible()) {
      QStringList names;
      // Names run from index 1 to BodyPartCount, both included. The choice box has "(Nothing)" in
      // front, so two body parts make two list lines and three choices.
      for (int k = 1; k <= s.BodyPartCount; ++k) names << Q(Latin1ToUtf8(s.BodyPartNames[k]));
      if (Lines(w_.bodyPartList) != names) return "the body part list is not the body part table";
      if (w_.bodyPartBox->isVisible() && Items(w_.bodyPartBox) != QStringList{"(Nothing)"} + names)
        return "the body part choice is not the body part table";
    }
    return {};
  }

 private:
  TModellerWindow w_;
};

class TAnimateMonkey : public TMonkey {
 public:
  explicit TAnimateMonkey(uint64_t seed) : TMonkey(seed, ".RIG"), w_(dialogs_, TScreenSize{1024, 768}) {}

 protected:
  std::string Start() override {
    // the example model with its tags, or the bare skeleton (then the identifier is asked)
    const bool model = Chance(rng_, 50);
    if (!model) dialogs_.InputAnswers = {"Hero"};
    // The number has to fit the file: 2 goes with Character.RIG and 1 with Character.sks.
    if (!w_.StartAnimationMode(Copied(folder_, model ? "Character.RIG" : "Character.sks"), model ? 2 : 1,
                               Copied(folder_, "Character.bmp")))
      return "the example does not open";
    return {};
  }
  QWidget& Window() override { return w_; }
  QMenu* Menu() override { return w_.popupMenu; }
  // "Edit skeleton" hands the model to the modeller, which this run has not
  std::vector<std::string> LeavingEntries() override { return {"N2", "NEditSkeleton"}; }
  std::vector<TVec3> Points() override {
    // The pointer is followed without a test because CheckTables ends the run after an event that
    // leaves no model, before another drag can get here.
    const TRig& m = *w_.Doc.Anim().SkinnedModel;
    std::vector<TVec3> points(m.Skeleton.SkelVertices.begin(), m.Skeleton.SkelVertices.end());
    for (size_t i = 0; i < m.Mesh.Vertices.size(); i += 7) points.push_back(m.Mesh.Vertices[i]);
    return points;
  }
  TViewTransform Transform() override { return w_.CurrentTransform(); }
  float Scale() override { return w_.Doc.Anim().SkinnedModel->Mesh.Scale; }
  void SetScale(float scale) override { w_.Doc.SetZoom(scale); }
  // A tag too long for the file is the user's to shorten before saving: such a
  // state stands as the refusal's text.
  template <class T>
  static void Put(std::vector<uint8_t>& out, const T& value) {
    // Copies the value's memory as it lies, which suits plain values without pointers or padding.
    // The bytes are compared only within one run, so their order on the machine does not matter.
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
  }
  // The file's bytes, and the open tag with the duration field, which undo and
  // redo bring back too though no file holds them.
  std::vector<uint8_t> FileBytes() override {
    std::vector<uint8_t> out;
    try {
      out = EncodeRig(w_.Doc.Anim());
    } catch (const std::exception& e) {
      const std::string text = std::string("unsaved: ") + e.what();
      out.assign(text.begin(), text.end());
    }
    const TAnimationDocument& d = w_.Doc;
    Put(out, d.TagOpen());
    out.insert(out.end(), d.Duration().Text.begin(), d.Duration().Text.end());
    Put(out, d.Duration().ScrollMax);
    // With no tag open, the tag fields below are not part of the state. Adding them would let
    // leftover contents make two equal states look different.
    if (!d.TagOpen()) return out;
    Put(out, d.Tags().CurrentBodyPart);
    Put(out, d.Tags().CurrentTag);
    for (uint16_t b : d.Tags().ListedBones) Put(out, b);
    const TTag& tag = d.Tags().EditedTag;
    Put(out, tag.Duration);
    Put(out, tag.KeyFrameCount);
    // Stops at the tag's own count, so whatever lies in key frames beyond it stays out of the
    // comparison.
    for (int k = 0; k < tag.KeyFrameCount; ++k) {
      const TKeyFrame& f = tag.KeyFrames[k];
      Put(out, f.Time);
      // The count goes ahead of the bones and angles, which marks where they end and the next key
      // frame begins.
      Put(out, f.RotationCount());
      for (uint16_t b : f.RotationBones()) Put(out, b);
      for (const TBoneAngles& a : f.RotationAngles()) Put(out, a);
    }
    return out;
  }
  std::string NextRedo() override {
    static const char* kNames[] = {"open tag", "duration", "angle", "OK", "key frame"};
    // The step is a struct here and the variant is its Edit member, so the names follow the order
    // of that member's alternatives.
    static_assert(std::size(kNames) == std::variant_size_v<decltype(TAnimStep::Edit)>);
    const TAnimStep* step = w_.Doc.History().NextRedo();
    return step ? kNames[step->Edit.index()] : "none";
  }
  bool CanUndo() override { return w_.Doc.CanUndo(); }
  bool CanRedo() override { return w_.Doc.CanRedo(); }
  QAction* UndoEntry() override { return w_.undoEntry; }
  QAction* RedoEntry() override { return w_.redoEntry; }
  void Tick() override { w_.OnRedrawTimer(); }

  std::string CheckTables() override {
    const TAnimData& a = w_.Doc.Anim();
    // Has to come first: the checks after it, and CheckLists later, follow this pointer.
    if (!a.SkinnedModel) return "no model";
    // the example and every edit keep the editor's own rules for tags
    if (std::string why = ValidateAnimData(a, TTagRules::kEdited); !why.empty()) return why;
    if (w_.Doc.TagOpen()) {
      const TRig& m = *a.SkinnedModel;
      // The tag being edited is held apart from the animation data given to ValidateAnimData, so
      // it needs a check of its own against the model's bone count.
      if (std::string why = ValidateTag(w_.Doc.Tags().EditedTag, m.Skeleton.BoneCount, TTagRules::kEdited); !why.empty())
        return "the open tag: " + why;
      for (uint16_t b : w_.Doc.Tags().ListedBones)
        if (b >= m.Skeleton.BoneCount) return "a listed bone outside the table";
    }
    return {};
  }

  std::string CheckLists() override {
    const TAnimData& a = w_.Doc.Anim();
    QStringList names;
    // The choice counts from 0 and the names from 1, so k = 0 reads name 1.
    for (int k = 0; k < a.SkinnedModel->Skeleton.BodyPartCount; ++k) names << Q(Latin1ToUtf8(a.SkinnedModel->Skeleton.BodyPartNames[k + 1]));
    if (Items(w_.bodyPartBox) != names) return "the body part choice is not the body part table";
    // A negative value means that no body part is chosen, and the tag list must then be empty.
    // Otherwise the same number, counted from 0, picks the entry of TagCounts.
    const int p = w_.ChosenBodyPart();
    QStringList tags;
    if (p >= 0)
      for (const std::string& line :
           TagListLines(w_.bodyPartBox->currentText().toStdString(), a.TagCounts[p]))
        tags << Q(line);
    if (Lines(w_.tagList) != tags) return "the tag list is not the chosen body part's tags";
    // Compared only while a tag is open and the list is on screen; a hidden list may hold old
    // lines.
    if (w_.Doc.TagOpen() && w_.boneList->isVisible()) {
      QStringList bones;
      for (uint16_t b : w_.Doc.Tags().ListedBones) bones << Q(BoneLine(b));
      if (Lines(w_.boneList) != bones) return "the bone list is not the open tag's bones";
    }
    return {};
  }

 private:
  TAnimationWindow w_;
};

}  // namespace

// Any value but kModeller counts as the animation window, the same test by which RunMonkey picks
// the class.
const char* MonkeyWindowName(TMonkeyWindow window) {
  return window == TMonkeyWindow::kModeller ? "modeller" : "animate";
}

// Needs a QApplication already running, as the window is made here. Each call has its own
// generator, folder and window, all gone when it returns, so one run leaves no document state to
// the next.
TMonkeyResult RunMonkey(TMonkeyWindow window, uint64_t seed, long events) {
  std::unique_ptr<TMonkey> monkey;
  if (window == TMonkeyWindow::kModeller) monkey = std::make_unique<TModellerMonkey>(seed);
  else monkey = std::make_unique<TAnimateMonkey>(seed);
  return monkey->Run(events);
}
