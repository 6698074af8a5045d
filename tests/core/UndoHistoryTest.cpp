// The generic history: order of the steps, what a new step does to the undone
// ones, dropping a session's steps, steps that trade places with the tables, and
// the budget that drops the oldest steps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/UndoHistory.h"

namespace {

// A document of one text; a step holds the text it replaced and swaps it back.
struct TTextDoc {
  std::string Text;
  TUndoHistory<std::string> History;

  void Set(std::string text) {
    std::swap(Text, text);
    History.Push(std::move(text));
  }
  bool Undo() {
    std::string* step = History.Undo();
    if (step) std::swap(Text, *step);
    return step != nullptr;
  }
  bool Redo() {
    std::string* step = History.Redo();
    if (step) std::swap(Text, *step);
    return step != nullptr;
  }
};

TEST(UndoHistory, UndoAndRedoWalkTheStepsInOrder) {
  TTextDoc doc;
  EXPECT_FALSE(doc.Undo());
  EXPECT_FALSE(doc.Redo());
  doc.Set("a");
  doc.Set("ab");
  doc.Set("abc");
  ASSERT_EQ(doc.History.Cursor(), 3u);

  EXPECT_TRUE(doc.Undo());
  EXPECT_EQ(doc.Text, "ab");
  EXPECT_EQ(*doc.History.NextRedo(), "abc");
  EXPECT_EQ(*doc.History.NextUndo(), "a");  // the step of "ab" holds what "ab" replaced
  EXPECT_TRUE(doc.Undo());
  EXPECT_TRUE(doc.Undo());
  EXPECT_EQ(doc.Text, "");
  EXPECT_FALSE(doc.History.CanUndo());
  EXPECT_EQ(doc.History.NextUndo(), nullptr);
  EXPECT_FALSE(doc.Undo());
  EXPECT_EQ(doc.History.Cursor(), 0u);

  EXPECT_TRUE(doc.Redo());
  EXPECT_TRUE(doc.Redo());
  EXPECT_EQ(doc.Text, "ab");
  EXPECT_TRUE(doc.Redo());
  EXPECT_EQ(doc.Text, "abc");
  EXPECT_FALSE(doc.History.CanRedo());
  EXPECT_EQ(doc.History.NextRedo(), nullptr);
  EXPECT_FALSE(doc.Redo());
  EXPECT_EQ(doc.History.Size(), 3u);
}

TEST(UndoHistory, ANewStepDropsTheUndoneOnes) {
  TTextDoc doc;
  doc.Set("a");
  doc.Set("ab");
  doc.Set("abc");
  doc.Undo();
  doc.Undo();
  doc.Set("x");
  EXPECT_EQ(doc.History.Size(), 2u);
  EXPECT_FALSE(doc.Redo());
  EXPECT_EQ(doc.Text, "x");
  doc.Undo();
  EXPECT_EQ(doc.Text, "a");
  doc.Undo();
  EXPECT_EQ(doc.Text, "");
}

TEST(UndoHistory, DropFromForgetsASessionAndClearForgetsAll) {
  TUndoHistory<int> h;
  for (int i = 0; i < 5; ++i) h.Push(i);
  h.Undo();  // cursor 4, step 4 undone
  h.DropFrom(2);
  EXPECT_EQ(h.Size(), 2u);
  EXPECT_EQ(h.Cursor(), 2u);
  EXPECT_EQ(*h.NextUndo(), 1);
  EXPECT_FALSE(h.CanRedo());

  // a cursor before `from` stays, the undone steps from `from` on are gone
  h.Push(2);
  h.Push(3);
  h.Undo();
  h.Undo();
  h.Undo();  // cursor 1
  h.DropFrom(3);
  EXPECT_EQ(h.Cursor(), 1u);
  EXPECT_EQ(h.Size(), 3u);
  EXPECT_EQ(*h.Redo(), 1);
  EXPECT_EQ(*h.Redo(), 2);
  EXPECT_EQ(h.Redo(), nullptr);
  h.DropFrom(7);  // past the end: nothing to forget
  EXPECT_EQ(h.Size(), 3u);

  h.Clear();
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_FALSE(h.CanUndo());
  EXPECT_FALSE(h.CanRedo());
}

// Steps are moved, never copied: a step may own a large record.
TEST(UndoHistory, HoldsMoveOnlySteps) {
  TUndoHistory<std::unique_ptr<int>> h;
  for (int i = 0; i < 100; ++i) h.Push(std::make_unique<int>(i));
  for (int i = 99; i >= 0; --i) ASSERT_EQ(**h.Undo(), i);
  h.Push(std::make_unique<int>(-1));
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_EQ(**h.NextUndo(), -1);
}

// A step of `n` bytes: what it holds is its own measure.
std::size_t Bytes(const std::vector<char>& step) { return step.size(); }

TEST(UndoHistory, TheBudgetDropsTheOldestStepsAndKeepsTheStatesRight) {
  TUndoHistory<std::vector<char>> h(&Bytes);
  EXPECT_EQ(h.Budget(), kUndoBudgetBytes);
  h.SetBudget(100);
  h.Push(std::vector<char>(40, 'a'));
  const uint64_t afterA = h.State();
  h.Push(std::vector<char>(40, 'b'));
  const uint64_t afterB = h.State();
  h.MarkSaved(afterA);
  EXPECT_EQ(h.Dropped(), 0u);
  EXPECT_EQ(h.Bytes(), 80u);

  h.Push(std::vector<char>(40, 'c'));  // 120 > 100: "a" goes
  EXPECT_EQ(h.Size(), 2u);
  EXPECT_EQ(h.Cursor(), 2u);
  EXPECT_EQ(h.Dropped(), 1u);
  EXPECT_EQ(h.Bytes(), 80u);
  EXPECT_EQ(h.StateAt(0), afterA);  // the state after the dropped step is the start now
  EXPECT_EQ(h.StateAt(1), afterB);
  EXPECT_EQ(h.StepAt(0).front(), 'b');
  EXPECT_FALSE(h.StartLost());
  EXPECT_FALSE(h.AtSaved());
  h.Undo();
  h.Undo();
  EXPECT_TRUE(h.StartLost());
  EXPECT_TRUE(h.AtSaved());  // the saved state was the one after "a": still reached
  EXPECT_EQ(h.Undo(), nullptr);

  // a saved state that was dropped is reached no more
  h.MarkSaved(h.StateAt(0));
  h.Redo();
  h.Redo();
  h.Push(std::vector<char>(40, 'd'));
  EXPECT_EQ(h.Dropped(), 2u);
  while (h.Undo()) EXPECT_FALSE(h.AtSaved());
  EXPECT_FALSE(h.AtSaved());

  // the newest step stays, however large; undone steps are never dropped for it
  h.Push(std::vector<char>(500, 'e'));
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_EQ(h.Bytes(), 500u);
  h.Undo();
  h.SetBudget(10);
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_TRUE(h.CanRedo());
  EXPECT_TRUE(h.StartLost());

  h.Clear();
  EXPECT_EQ(h.Dropped(), 0u);
  EXPECT_EQ(h.Bytes(), 0u);
  EXPECT_FALSE(h.StartLost());
}

// A step that trades its contents with the tables is measured again once it
// was handed out: the budget counts what the steps hold now.
TEST(UndoHistory, TheBudgetCountsWhatTradedStepsHoldNow) {
  TUndoHistory<std::vector<char>> h(&Bytes);
  h.SetBudget(100);
  std::vector<char> table(60, 'x');
  h.Push({});  // an add: the step holds nothing until undone
  h.Undo();
  EXPECT_EQ(h.Bytes(), 0u);
  std::swap(table, *h.Redo());  // the redo trades: the step holds the 60 bytes now
  h.Push(std::vector<char>(30, 'y'));
  EXPECT_EQ(h.Bytes(), 90u);
  h.Push(std::vector<char>(30, 'z'));  // 120: the traded step goes
  EXPECT_EQ(h.Dropped(), 1u);
  EXPECT_EQ(h.Bytes(), 60u);

  // with no measure each step counts as itself
  TUndoHistory<int> plain;
  plain.SetBudget(3 * sizeof(int));
  for (int i = 0; i < 5; ++i) plain.Push(i);
  EXPECT_EQ(plain.Size(), 3u);
  EXPECT_EQ(*plain.Undo(), 4);
  EXPECT_EQ(plain.Dropped(), 2u);
}

// A collating step takes the later changes of its kind until something else
// comes between; each change is a new state, and a change back to where the
// step began forgets it.
TEST(UndoHistory, ACollatingStepTakesTheNextChanges) {
  TUndoHistory<std::string> h;
  EXPECT_EQ(h.Collating(), nullptr);
  h.Push("typed 1", true);
  const uint64_t first = h.State();
  h.MarkSaved();
  ASSERT_NE(h.Collating(), nullptr);
  *h.Collating() = "typed 12";
  h.Amended();
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_NE(h.State(), first);
  EXPECT_FALSE(h.AtSaved());
  EXPECT_EQ(*h.NextUndo(), "typed 12");

  // what ends it: a plain push, an undo or redo, the field left
  const std::function<void(TUndoHistory<std::string>&)> enders[] = {
      [](auto& x) { x.Push("other"); },
      [](auto& x) { x.Undo(); },
      [](auto& x) {
        x.Undo();
        x.Redo();
      },
      [](auto& x) { x.EndCollation(); },
  };
  for (const auto& end : enders) {
    h.Clear();
    h.Push("a", true);
    end(h);
    EXPECT_EQ(h.Collating(), nullptr);
    const uint64_t state = h.State();
    h.Amended();  // nothing open: nothing renumbered
    EXPECT_EQ(h.State(), state);
  }

  h.Clear();
  const uint64_t start = h.State();
  h.Push("x");
  h.Push("y", true);
  h.DropCollating();
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_EQ(h.Cursor(), 1u);
  EXPECT_EQ(h.Collating(), nullptr);
  h.DropCollating();  // nothing open: the plain step stays
  EXPECT_EQ(h.Size(), 1u);
  h.Undo();
  EXPECT_EQ(h.State(), start);
}

// A group rolled back forgets its steps and leaves the cursor at its start; one
// committed keeps them; one that pushed nothing leaves the undone steps before it.
TEST(UndoHistory, AGroupIsKeptOrTakenBackWhole) {
  TUndoHistory<int> h;
  h.Push(1);
  h.Push(2);
  h.Undo();
  const uint64_t before = h.State();
  h.BeginGroup();
  EXPECT_TRUE(h.InGroup());
  h.RollBackGroup();
  EXPECT_FALSE(h.InGroup());
  EXPECT_EQ(h.Size(), 2u) << "nothing pushed: step 2 may still be made again";

  h.BeginGroup();
  h.Push(10);
  h.Push(11);
  h.Undo();
  EXPECT_EQ(h.GroupState(), before);
  h.RollBackGroup();
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_EQ(h.State(), before);
  EXPECT_EQ(h.GroupState(), before);

  h.BeginGroup();
  h.Push(20);
  h.CommitGroup();
  h.RollBackGroup();  // no group open: nothing to take back
  EXPECT_EQ(h.Size(), 2u);

  // the budget drops steps before the group and its own first ones
  h.SetBudget(1);
  h.BeginGroup();
  h.Push(30);
  h.Push(31);
  ASSERT_EQ(h.Dropped(), 3u);
  const uint64_t start = h.GroupState();
  h.RollBackGroup();
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(h.State(), start);
  EXPECT_TRUE(h.StartLost());

  // a group begun after the drops counts from the first step kept
  h.SetBudget(kUndoBudgetBytes);
  h.Push(40);
  h.BeginGroup();
  h.Push(41);
  h.Push(42);
  h.RollBackGroup();
  EXPECT_EQ(h.Size(), 1u);
  EXPECT_EQ(*h.NextUndo(), 40);
}

}  // namespace
