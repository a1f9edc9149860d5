#pragma once
// The command line, start-up and shut-down of the receiver.

#include "receiver/link/listener.h"

struct kx_receiver_context;

struct kx_options {
  bool permission_status = false;
  bool fullscreen = true;
  const char* sec_dir = nullptr;  // trust-store folder; null: the default one
  int port = KX_NET_PORT;         // 0: any free port, printed once listening
};

// Scans the arguments left to right; unknown ones are ignored, as is a trailing "--sec-dir" or "--port"
// without a value.
kx_options kx_startup_parse_options(int argc, char** argv);
// The line that "--permission-status" prints.
void kx_startup_print_permission_status();
// The start-up steps; 0, or -1 after printing why (everything opened so far is released by kx_startup_close).
int kx_startup_open(kx_receiver_context* ctx, const kx_options& options);
// Releases everything the start-up opened.
void kx_startup_close(kx_receiver_context* ctx);
