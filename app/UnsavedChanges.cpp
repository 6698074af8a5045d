/*
 * Turns the user's answer about unsaved changes into a yes or no for the caller, saving on the
 * way.
 */
#include "app/UnsavedChanges.h"

bool MayDropDocument(Dialogs& dialogs, bool modified, const std::function<bool()>& save) {
  if (!modified) return true;
  switch (dialogs.YesNoCancel(kSaveChangesQuestion, kSaveChangesCaption)) {
    case Dialogs::TAnswer::kYes: return save();
    case Dialogs::TAnswer::kNo: return true;
    case Dialogs::TAnswer::kCancel: break;
  }
  return false;
}
