#pragma once
#include <functional>
#include <stdexcept>
#include <string>

class Dialogs;

// An I/O failure or a malformed number: carries the text shown to the user
// ("File not found", "Read beyond end of file", "Invalid numeric input", ...).
class TIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the program recognises as broken (wrong magic aside): refused with a
// message naming what is wrong.
class TFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program's one top-level error handler: runs a command, and when it throws,
// shows the error's text in a message box and ends the command. Returns false
// when an error was shown, or when the user cancelled the work (TCancelled, no
// message).
bool RunCommand(Dialogs& dialogs, const std::function<void()>& command);
