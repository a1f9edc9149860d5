#pragma once
// The screens module's room in the receiver context: the status screen and what was last put on the
// window, so that an unchanged screen is not presented again.

#include <cstdint>
#include <string>

struct kx_status;

struct kx_ui_context {
  kx_status* status = nullptr;
  std::uint64_t shown_revision = 0;
  bool shown = false;  // the status bitmap of shown_revision is on the window
  std::uint64_t splash_step = 0;  // the spinner step last presented
  std::string title;  // the window title last set
};
