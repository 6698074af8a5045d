#pragma once
#include <optional>
#include <string>

// The modal dialogs the program uses. Texts are UTF-8. Filters are the program's
// own strings, "Description *.EXT|*.ext|Description2 ...|*.x2", matched
// case-insensitively by the Qt implementation.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with an OK button.
  virtual void Message(const std::string& text) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool YesNo(const std::string& text, const std::string& caption) = 0;
  // A question with Yes, No and Cancel; closing the box is Cancel.
  enum class TAnswer { kYes, kNo, kCancel };
  virtual TAnswer YesNoCancel(const std::string& text, const std::string& caption) = 0;
  // A question answered by one of two buttons, `first` and `second`, or by
  // Cancel; 0 for the first, 1 for the second, nullopt for Cancel (closing the
  // box is Cancel).
  virtual std::optional<int> Choose(const std::string& text, const std::string& caption, const std::string& first,
                                    const std::string& second) = 0;
  // An input box; Cancel returns defaultText.
  virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                               const std::string& defaultText) = 0;
  // File dialogs; nullopt when cancelled. The dialog asks nothing about existing files.
  // `suggested`, when not empty, is the file the open dialog offers first.
  virtual std::optional<std::string> OpenFile(const std::string& filter, const std::string& suggested) = 0;
  std::optional<std::string> OpenFile(const std::string& filter) { return OpenFile(filter, {}); }
  virtual std::optional<std::string> SaveFile(const std::string& filter) = 0;
};

struct TScreenSize {
  int Width = 0;
  int Height = 0;
};
