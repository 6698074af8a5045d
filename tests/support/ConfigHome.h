#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempDir.h"

// Points XDG_CONFIG_HOME at a fresh folder while it lives, so that the journal of
// saves in place lands there and not in the configuration of whoever runs the tests.
class TConfigHome {
 public:
  TConfigHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    ::setenv("XDG_CONFIG_HOME", dir_.Root().c_str(), 1);
  }
  ~TConfigHome() {
    if (old_) ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  TConfigHome(const TConfigHome&) = delete;
  TConfigHome& operator=(const TConfigHome&) = delete;

  std::string Path() const { return dir_.Root().string(); }

 private:
  TTempDir dir_;
  std::optional<std::string> old_;
};
