#include "platform/Errors.h"

#include <new>

#include "platform/Dialogs.h"
#include "platform/Progress.h"

bool RunCommand(Dialogs& dialogs, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const TCancelled&) {
    // the user's own choice: nothing to tell
  } catch (const std::bad_alloc&) {
    dialogs.Message("Out of memory");
  } catch (const std::exception& e) {
    dialogs.Message(e.what());
  }
  return false;
}
