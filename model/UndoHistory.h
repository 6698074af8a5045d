#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

// What the steps of one history may hold together before the oldest are
// dropped.
inline constexpr std::size_t kUndoBudgetBytes = std::size_t{256} << 20;

// The undo history of a document: the steps made, oldest first, and a cursor
// between the steps done (before it) and the steps undone (from it on). A step
// is whatever the document needs to take one edit back and to make it again;
// the history only keeps them in order and never looks inside, except to ask
// the measure given how many bytes a step holds.
//
// The history is bounded: once its steps hold more than the budget, the
// oldest done steps are dropped until the rest fit (the newest step always
// stays, however large). The state before the first step kept becomes the
// state at cursor 0; a saved state that was dropped is one no undo reaches.
// Indices count from the first step kept; Dropped() tells how many went
// before it, so an index held across a Push can be kept as Dropped() + index
// (as a group keeps its start).
//
// Every state the history can reach has a number of its own: the state after a
// step is that step's number, the state before any step the number of the last
// Clear. A step pushed anew gets a new number even when it holds the same edit,
// so two states are the same state only when their numbers are equal. The
// document marks the state it saved or loaded and asks whether it is still there.
//
// Typing into one field is one step: the document pushes the first change as
// collating and folds each later change of that field into it (Collating,
// Amended), until another step, an undo or redo, or EndCollation.
//
// The document applies a step itself: Undo() and Redo() move the cursor over a
// step and hand it out, mutable, so a step may trade what it holds for what the
// tables hold (undo and redo then being the same exchange).
template <class TStep>
class TUndoHistory {
 public:
  // Bytes one step holds, itself and what it owns.
  using TMeasure = std::size_t (*)(const TStep&);

  // Without a measure every step counts as sizeof(TStep).
  explicit TUndoHistory(TMeasure measure = nullptr) : measure_(measure) {}

  // Records a step that has just been done. The undone steps are dropped: a new
  // edit after an undo ends the way back to them. Then the oldest steps are
  // dropped while the steps hold more than the budget.
  void Push(TStep step) {
    collating_ = false;
    groupPushed_ = groupPushed_ || group_;
    Truncate(cursor_);
    // a step handed out since the last push may hold other things now
    for (std::size_t i = stale_; i < steps_.size(); ++i) {
      total_ -= bytes_[i];
      bytes_[i] = Measure(steps_[i]);
      total_ += bytes_[i];
    }
    bytes_.push_back(Measure(step));
    total_ += bytes_.back();
    steps_.push_back(std::move(step));
    ids_.push_back(++lastId_);
    cursor_ = steps_.size();
    stale_ = cursor_;
    Trim();
  }

  // As Push, the step then collating: until the next Push, undo, redo or
  // EndCollation, the next change of the same kind may join it (Collating).
  void Push(TStep step, bool collates) {
    Push(std::move(step));
    collating_ = collates;
  }
  // The step open to the next change (the last one, done, with nothing
  // undone after it), mutable so the change may join it; nullptr when none.
  TStep* Collating() { return collating_ && cursor_ == steps_.size() && cursor_ > 0 ? &steps_.back() : nullptr; }
  // The field being typed into was left: the next change is a step of its own.
  void EndCollation() { collating_ = false; }
  // The collating step now holds a later change too: the state it leads to is
  // a new one, and what it holds is measured again.
  void Amended() {
    if (!Collating()) return;
    ids_.back() = ++lastId_;
    total_ -= bytes_.back();
    bytes_.back() = Measure(steps_.back());
    total_ += bytes_.back();
    Trim();
  }
  // The collating step came back to the state before it: it is forgotten.
  void DropCollating() {
    if (!Collating()) return;
    Truncate(steps_.size() - 1);
    cursor_ = steps_.size();
    collating_ = false;
  }

  // A group: the steps from BeginGroup on belong to one piece of work that is
  // either kept (CommitGroup) or taken back whole (RollBackGroup); inside it
  // they undo and redo one by one. It stays right when the oldest steps go.
  void BeginGroup() {
    group_ = true;
    groupStart_ = dropped_ + cursor_;
    groupState_ = State();
    groupPushed_ = false;
  }
  bool InGroup() const { return group_; }
  // The state the group began at (the state now outside a group).
  uint64_t GroupState() const { return group_ ? groupState_ : State(); }
  // Ends the group; its steps stay as steps of their own.
  void CommitGroup() { group_ = false; }
  // Ends the group and forgets its steps, done or undone, once it has pushed
  // one (a push drops the undone steps, so every step from the group's start
  // on is its own); the document is back at the state the group began at.
  void RollBackGroup() {
    if (group_ && groupPushed_) {
      if (groupStart_ >= dropped_)
        DropFrom(groupStart_ - dropped_);
      else
        Rebase(groupState_);  // the budget dropped the group's first steps
    }
    group_ = false;
  }

  // The budget in bytes (kUndoBudgetBytes unless set); a smaller one drops the
  // oldest steps at once.
  std::size_t Budget() const { return budget_; }
  void SetBudget(std::size_t bytes) {
    budget_ = bytes;
    Trim();
  }
  // What the steps hold, as measured when last pushed.
  std::size_t Bytes() const { return total_; }
  // The oldest steps dropped for the budget since the last Clear.
  std::size_t Dropped() const { return dropped_; }
  // True when steps were dropped for the budget and the cursor stands at the
  // first one kept: the state the history began with is out of reach.
  bool StartLost() const { return cursor_ == 0 && dropped_ > 0; }

  bool CanUndo() const { return cursor_ > 0; }
  bool CanRedo() const { return cursor_ < steps_.size(); }

  // The step to take back, the cursor moved before it; nullptr when none is done.
  TStep* Undo() {
    if (!CanUndo()) return nullptr;
    collating_ = false;
    --cursor_;
    stale_ = std::min(stale_, cursor_);
    return &steps_[cursor_];
  }
  // The step to make again, the cursor moved past it; nullptr when none is undone.
  TStep* Redo() {
    if (!CanRedo()) return nullptr;
    collating_ = false;
    stale_ = std::min(stale_, cursor_);
    return &steps_[cursor_++];
  }

  // The step that Undo() would hand out, or nullptr; the cursor stays.
  const TStep* NextUndo() const { return CanUndo() ? &steps_[cursor_ - 1] : nullptr; }
  // The step that Redo() would hand out, or nullptr; the cursor stays.
  const TStep* NextRedo() const { return CanRedo() ? &steps_[cursor_] : nullptr; }

  // Forgets step `from` and every later one, done or undone; the cursor stays
  // where it was unless it was past `from`. For steps that only make sense
  // inside a session that has ended (the steps before `from` stay valid).
  void DropFrom(std::size_t from) {
    if (from >= steps_.size()) return;
    collating_ = false;
    Truncate(from);
    if (cursor_ > from) cursor_ = from;
  }

  // Forgets every step, done or undone, and takes `state` as the state now:
  // the document is back at a state it had before the first step kept (one
  // the budget's drops went past), as when a session whose first steps were
  // dropped is cancelled.
  void Rebase(uint64_t state) {
    Truncate(0);
    cursor_ = 0;
    collating_ = false;
    baseId_ = state;
  }

  // A load or an import: nothing before it can be undone, and the state now is
  // the one the file holds.
  void Clear() {
    steps_.clear();
    ids_.clear();
    bytes_.clear();
    total_ = 0;
    stale_ = 0;
    dropped_ = 0;
    collating_ = false;
    group_ = false;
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
  std::size_t Measure(const TStep& step) const { return measure_ ? measure_(step) : sizeof(TStep); }

  // Forgets step `from` and every later one, with what they held.
  void Truncate(std::size_t from) {
    for (std::size_t i = from; i < bytes_.size(); ++i) total_ -= bytes_[i];
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(from), steps_.end());
    ids_.resize(from);
    bytes_.resize(from);
    stale_ = std::min(stale_, from);
  }

  // Drops the oldest done steps while the steps hold more than the budget,
  // keeping the newest one.
  void Trim() {
    std::size_t n = 0;
    std::size_t total = total_;
    while (total > budget_ && n + 1 < steps_.size() && n < cursor_) total -= bytes_[n++];
    if (n == 0) return;
    baseId_ = ids_[n - 1];
    const auto cut = static_cast<std::ptrdiff_t>(n);
    steps_.erase(steps_.begin(), steps_.begin() + cut);
    ids_.erase(ids_.begin(), ids_.begin() + cut);
    bytes_.erase(bytes_.begin(), bytes_.begin() + cut);
    total_ = total;
    cursor_ -= n;
    stale_ = stale_ > n ? stale_ - n : 0;
    dropped_ += n;
  }

  TMeasure measure_;
  std::size_t budget_ = kUndoBudgetBytes;
  std::deque<TStep> steps_;
  std::deque<uint64_t> ids_;      // the state number after each step
  std::deque<std::size_t> bytes_;  // what each step held when last measured
  std::size_t total_ = 0;          // the sum of bytes_
  std::size_t stale_ = 0;          // steps from here on were handed out since they were measured
  std::size_t dropped_ = 0;
  std::size_t cursor_ = 0;
  bool collating_ = false;  // the last step pushed may take the next change
  bool group_ = false;
  bool groupPushed_ = false;    // a step was pushed since BeginGroup
  std::size_t groupStart_ = 0;  // Dropped() + Cursor() at BeginGroup
  uint64_t groupState_ = 0;     // State() at BeginGroup
  uint64_t lastId_ = 0;
  uint64_t baseId_ = 0;   // the state before the first step
  uint64_t savedId_ = 0;  // the state the file holds
};
