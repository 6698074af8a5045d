// The generic history: order of the steps, what a new step does to the undone
// ones, dropping a session's steps, and steps that trade places with the tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

}  // namespace
