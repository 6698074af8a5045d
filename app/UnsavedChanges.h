#pragma once
#include <functional>

#include "platform/Dialogs.h"

inline constexpr const char* kSaveChangesQuestion = "Save changes before closing?";
inline constexpr const char* kSaveChangesCaption = "MarloModel";

// Before a document goes (the window closes, or a command replaces it): with
// unsaved changes the user is asked whether to save them first. True when the
// document may go: nothing was unsaved, the answer was No, or it was Yes and
// `save` (the window's own save entry) wrote the file. False when the answer was
// Cancel or the save was cancelled or failed: the document stays.
bool MayDropDocument(Dialogs& dialogs, bool modified, const std::function<bool()>& save);
