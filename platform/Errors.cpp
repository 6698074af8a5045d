/*
 * Turns a command's standard exceptions into messages; bad_alloc comes first because
 * std::exception would also catch it.
 */
#include "platform/Errors.h"

#include <new>

#include "platform/Dialogs.h"

bool RunCommand(Dialogs& dialogs, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::bad_alloc&) {
    dialogs.Message("Out of memory");
  } catch (const std::exception& e) {
    dialogs.Message(e.what());
  }
  return false;
}
