// quorvastine-receiver: listens for one sender, runs the secure channel and serves its packets.

#include <csignal>
#include <cstdio>
#include <memory>

#include "receiver/app/loop.h"
#include "receiver/app/startup.h"
#include "receiver/context/context.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_sigint(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  const kx_options options = kx_startup_parse_options(argc, argv);
  if (options.help) {
    std::fputs(kx_startup_usage, stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "quorvastine-receiver: %s\n%s", options.error.c_str(), kx_startup_usage);
    return 2;
  }
  if (options.permission_status) {
    kx_startup_print_permission_status();
    return 0;
  }
  std::signal(SIGINT, on_sigint);
  std::signal(SIGTERM, on_sigint);
  std::signal(SIGPIPE, SIG_IGN);

  auto ctx = std::make_unique<kx_receiver_context>();
  if (kx_startup_open(ctx.get(), options) != 0) {
    kx_startup_close(ctx.get());
    return 1;
  }
  kx_loop_run(ctx.get(), &g_stop);
  kx_startup_close(ctx.get());
  return 0;
}
