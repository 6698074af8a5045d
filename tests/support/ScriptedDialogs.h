#pragma once
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"

// Dialogs for tests: answers come from queues filled by the test, and every
// dialog shown is recorded in order, so a test asserts exact texts.
// A dialog shown with no answer queued fails loudly (std::logic_error) rather
// than inventing one; Message needs no answer.
class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    std::string Kind;  // "Message", "YesNo", "YesNoCancel", "Choose", "InputBox", "OpenFile", "SaveFile"
    std::string Text;  // message, question, prompt or filter
    std::string Caption;
  };

  std::deque<bool> YesNoAnswers;
  std::deque<TAnswer> YesNoCancelAnswers;
  std::deque<std::optional<int>> ChooseAnswers;  // 0, 1 or nullopt (Cancel); the buttons are kept in Choices
  std::deque<std::string> InputAnswers;  // one per InputBox; use DefaultMarker for Cancel
  std::deque<std::optional<std::string>> OpenAnswers;
  std::deque<std::optional<std::string>> SaveAnswers;
  std::vector<Shown> Log;
  std::vector<std::pair<std::string, std::string>> Choices;  // the two buttons of each Choose, in order

  static inline const std::string DefaultMarker = "\x01<cancel>";

  void Message(const std::string& text) override { Log.push_back({"Message", text, ""}); }

  bool YesNo(const std::string& text, const std::string& caption) override {
    Log.push_back({"YesNo", text, caption});
    return Pop(YesNoAnswers, "YesNo: " + text);
  }

  TAnswer YesNoCancel(const std::string& text, const std::string& caption) override {
    Log.push_back({"YesNoCancel", text, caption});
    return Pop(YesNoCancelAnswers, "YesNoCancel: " + text);
  }

  std::optional<int> Choose(const std::string& text, const std::string& caption, const std::string& first,
                            const std::string& second) override {
    Log.push_back({"Choose", text, caption});
    Choices.emplace_back(first, second);
    return Pop(ChooseAnswers, "Choose: " + text);
  }

  std::string InputBox(const std::string& caption, const std::string& prompt,
                       const std::string& defaultText) override {
    Log.push_back({"InputBox", prompt, caption});
    std::string answer = Pop(InputAnswers, "InputBox: " + prompt);
    return answer == DefaultMarker ? defaultText : answer;
  }

  using Dialogs::OpenFile;
  // the file the dialog offers first is kept as the caption
  std::optional<std::string> OpenFile(const std::string& filter, const std::string& suggested) override {
    Log.push_back({"OpenFile", filter, suggested});
    return Pop(OpenAnswers, "OpenFile: " + filter);
  }

  std::optional<std::string> SaveFile(const std::string& filter) override {
    Log.push_back({"SaveFile", filter, ""});
    return Pop(SaveAnswers, "SaveFile: " + filter);
  }

  // The texts of all message boxes shown, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& s : Log)
      if (s.Kind == "Message") out.push_back(s.Text);
    return out;
  }

 private:
  template <class T>
  static T Pop(std::deque<T>& q, const std::string& what) {
    if (q.empty()) throw std::logic_error("no scripted answer for " + what);
    T v = q.front();
    q.pop_front();
    return v;
  }
};
