#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The undo history of a document: the steps made, oldest first, and a cursor
// between the steps done (before it) and the steps undone (from it on). A step
// is whatever the document needs to take one edit back and to make it again;
// the history only keeps them in order and never looks inside. It is bounded
// only by memory.
//
// Every state the history can reach has a number of its own: the state after a
// step is that step's number, the state before any step the number of the last
// Clear. A step pushed anew gets a new number even when it holds the same edit,
// so two states are the same state only when their numbers are equal. The
// document marks the state it saved or loaded and asks whether it is still there.
//
// The document applies a step itself: Undo() and Redo() move the cursor over a
// step and hand it out, mutable, so a step may trade what it holds for what the
// tables hold (undo and redo then being the same exchange).
template <class TStep>
class TUndoHistory {
 public:
  // Records a step that has just been done. The undone steps are dropped: a new
  // edit after an undo ends the way back to them.
  void Push(TStep step) {
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(cursor_), steps_.end());
    ids_.resize(cursor_);
    steps_.push_back(std::move(step));
    ids_.push_back(++lastId_);
    cursor_ = steps_.size();
  }

  bool CanUndo() const { return cursor_ > 0; }
  bool CanRedo() const { return cursor_ < steps_.size(); }

  // The step to take back, the cursor moved before it; nullptr when none is done.
  TStep* Undo() { return CanUndo() ? &steps_[--cursor_] : nullptr; }
  // The step to make again, the cursor moved past it; nullptr when none is undone.
  TStep* Redo() { return CanRedo() ? &steps_[cursor_++] : nullptr; }

  // The step that Undo() would hand out, or nullptr; the cursor stays.
  const TStep* NextUndo() const { return CanUndo() ? &steps_[cursor_ - 1] : nullptr; }
  // The step that Redo() would hand out, or nullptr; the cursor stays.
  const TStep* NextRedo() const { return CanRedo() ? &steps_[cursor_] : nullptr; }

  // Forgets step `from` and every later one, done or undone; the cursor stays
  // where it was unless it was past `from`. For steps that only make sense
  // inside a session that has ended (the steps before `from` stay valid).
  void DropFrom(std::size_t from) {
    if (from >= steps_.size()) return;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(from), steps_.end());
    ids_.resize(from);
    if (cursor_ > from) cursor_ = from;
  }

  // A load or an import: nothing before it can be undone, and the state now is
  // the one the file holds.
  void Clear() {
    steps_.clear();
    ids_.clear();
    cursor_ = 0;
    baseId_ = ++lastId_;
    savedId_ = baseId_;
  }

  // Step i, done or undone (i < Size()).
  const TStep& StepAt(std::size_t i) const { return steps_[i]; }
  // The number of the state after the first `cursor` steps (cursor <= Size()).
  uint64_t StateAt(std::size_t cursor) const { return cursor == 0 ? baseId_ : ids_[cursor - 1]; }
  // The number of the state the cursor stands at.
  uint64_t State() const { return StateAt(cursor_); }
  // The state just written to the file, or one given (the tables of an earlier state).
  void MarkSaved() { savedId_ = State(); }
  void MarkSaved(uint64_t state) { savedId_ = state; }
  // False once the state differs from the one saved or loaded; undo or redo
  // back to it makes it true again.
  bool AtSaved() const { return State() == savedId_; }

  // The number of steps done, which is also the index the next Push takes.
  std::size_t Cursor() const { return cursor_; }
  // Done and undone steps together.
  std::size_t Size() const { return steps_.size(); }

 private:
  std::vector<TStep> steps_;
  std::vector<uint64_t> ids_;  // the state number after each step
  std::size_t cursor_ = 0;
  uint64_t lastId_ = 0;
  uint64_t baseId_ = 0;   // the state before the first step
  uint64_t savedId_ = 0;  // the state the file holds
};
