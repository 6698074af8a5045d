#pragma once
#include <functional>
#include <string>

#include "platform/Errors.h"

// The text of the TIoError that `action` throws, or "(no error)".
inline std::string IoErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const TIoError& e) {
    return e.what();
  }
  return "(no error)";
}
