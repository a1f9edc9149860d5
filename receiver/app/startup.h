#pragma once
// The command line, start-up and shut-down of the receiver.

#include <string>

#include "receiver/link/listener.h"

struct kx_receiver_context;

struct kx_options {
  bool help = false;
  bool permission_status = false;
  bool fullscreen = true;
  const char* sec_dir = nullptr;  // trust-store folder; null: the default one
  int port = KX_NET_PORT;         // 0: any free port, printed once listening
  std::string error;              // why the command line is unusable; empty when it is
};

// What "--help" prints, and what follows an unusable command line's error.
extern const char* const kx_startup_usage;

// Scans the arguments left to right; "--help" and "--permission-status" stop the scan. An unknown option,
// a missing value or a port outside 0...65535 leaves the reason in `error`.
kx_options kx_startup_parse_options(int argc, char** argv);
// The line that "--permission-status" prints.
void kx_startup_print_permission_status();
// The start-up steps; 0, or -1 after printing why (everything opened so far is released by kx_startup_close).
int kx_startup_open(kx_receiver_context* ctx, const kx_options& options);
// Releases everything the start-up opened.
void kx_startup_close(kx_receiver_context* ctx);
