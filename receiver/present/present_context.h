#pragma once
// The presentation module's room in the receiver context. Headless (a headless SDL video driver) means
// no window and no presenter: the link and the decoding still run.

struct kx_disp;

struct kx_present_context {
  kx_disp* disp = nullptr;
  bool headless = false;
};
