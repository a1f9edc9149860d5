#pragma once
// The presentation module's room in the receiver context. Headless (a headless SDL video driver) means
// no window and no presenter: the link and the decoding still run.

struct kx_window;

struct kx_present_context {
  kx_window* window = nullptr;
  bool headless = false;
};
