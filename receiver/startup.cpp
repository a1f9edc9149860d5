#include "receiver/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/defaults/defaults.h"
#include "receiver/addresses.h"
#include "receiver/context.h"
#include "receiver/dispatch.h"
#include "receiver/framing.h"
#include "receiver/net.h"
#include "receiver/paths.h"
#include "receiver/prefs.h"
#include "receiver/profile_send.h"
#include "receiver/screen_texts.h"
#include "receiver/sec_crypto.h"
#include "receiver/sec_session.h"
#include "receiver/sec_store.h"
#include "receiver/sendq.h"
#include "receiver/settings.h"
#include "receiver/strings.h"
#include "receiver/window.h"

namespace {

constexpr std::size_t kInstanceHostMax = 96;
constexpr int kMaxPort = 65535;

void set_instance_name(kx_receiver_context* ctx) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    host[kInstanceHostMax] = '\0';
    std::snprintf(ctx->instance_name, sizeof ctx->instance_name, "Quorvastine %s", host);
  } else {
    std::snprintf(ctx->instance_name, sizeof ctx->instance_name, "Receiver");
  }
}

int open_trust_store(kx_receiver_context* ctx, const kx_options& options) {
  std::string folder;
  if (options.sec_dir != nullptr) {
    folder = options.sec_dir;
  } else if (kx_paths_support_subfolder(KX_PATHS_TRUST_STORE_FOLDER, folder) != 0) {
    std::fprintf(stderr, "[sec] fatal: no home folder for the identity/trust store\n");
    return -1;
  }
  if (kx_sec_store_open(&ctx->store, folder.c_str()) != 0) {
    std::fprintf(stderr, "[sec] fatal: could not initialize identity/trust store in %s\n", folder.c_str());
    return -1;
  }
  kx_sec_session_init(&ctx->sec);
  std::printf("KXReceiver: encrypted transport active (%.*s)\n", static_cast<int>(kx_sec_version_label.size()),
              kx_sec_version_label.data());
  std::fflush(stdout);
  return 0;
}

void load_receiver_id(kx_receiver_context* ctx) {
  qv::defaults::Domain domain(KX_PREFS_DOMAIN);
  if (kx_prefs_receiver_id(domain, ctx->receiver_id, sizeof ctx->receiver_id) == 0 && ctx->receiver_id[0] != '\0') {
    std::fprintf(stderr, "[identity] receiver ID ready\n");
  } else {
    std::fprintf(stderr, "[identity] unable to persist receiver ID; using Bonjour name fallback\n");
  }
}

}  // namespace

kx_options kx_options_parse(int argc, char** argv) {
  kx_options options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--permission-status") == 0) {
      options.permission_status = true;
      return options;
    }
    if (std::strcmp(arg, "--windowed") == 0) {
      options.fullscreen = false;
    } else if (std::strcmp(arg, "--sec-dir") == 0 && i + 1 < argc) {
      options.sec_dir = argv[++i];
    } else if (std::strcmp(arg, "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long port = std::strtol(argv[++i], &end, 10);
      if (end != argv[i] && *end == '\0' && port > 0 && port <= kMaxPort) options.port = static_cast<int>(port);
    }
  }
  return options;
}

void kx_print_permission_status() {
  // Input capture and injection are not part of this build, so neither grant is in effect.
  std::printf("KX_PERMISSION_STATUS:screen_recording=0:accessibility=%d:input_monitoring=%d\n", 0, 0);
  std::fflush(stdout);
}

int kx_receiver_start(kx_receiver_context* ctx, const kx_options& options) {
  ctx->port = options.port != 0 ? options.port : KX_NET_PORT;

  // Settings, with the one-time copy from the older product's folder.
  std::string old_folder;
  if (kx_paths_support_subfolder(KX_PATHS_RECEIVER_FOLDER, ctx->settings_folder) == 0 &&
      kx_paths_support_subfolder(KX_PATHS_OLD_RECEIVER_FOLDER, old_folder) == 0) {
    kx_settings_migrate(ctx->settings_folder, old_folder);
    kx_settings_read_language(ctx->settings_folder, ctx->language_pref, sizeof ctx->language_pref);
  }
  if (std::strcmp(ctx->language_pref, KX_LANGUAGE_AUTO) != 0) kx_i18n_set_runtime_language(ctx->language_pref);
  kx_i18n_init();

  kx_addresses_probe(&ctx->addresses);
  kx_addresses_print_startup(&ctx->addresses, ctx->port);

  if (open_trust_store(ctx, options) != 0) return -1;
  load_receiver_id(ctx);
  set_instance_name(ctx);

  std::snprintf(ctx->input_mode, sizeof ctx->input_mode, "%s", KX_INPUT_MODE_OFF);
  kx_receiver_apply_language_preference(ctx);

  if (kx_window_create(&ctx->window, options.fullscreen) != 0) {
    std::fprintf(stderr, "kx_window_create failed\n");
    return -1;
  }
  kx_screen_rebuild_panel(ctx);
  kx_receiver_refresh_scaling(ctx);
  kx_screen_rebuild_idle_mode(ctx);
  kx_screen_rebuild_host(ctx);

  if (kx_tx_queue_init(&ctx->tx, KX_TX_QUEUE_BYTES) != 0) {
    std::fprintf(stderr, "kx_tx_queue_init failed\n");
    return -1;
  }
  kx_parser_init(&ctx->parser, on_packet, ctx);
  ctx->listen_fd = kx_net_listen(ctx->port);
  if (ctx->listen_fd < 0) {
    std::fprintf(stderr, "kx_net_listen failed\n");
    return -1;
  }
  ctx->refresh_due = true;
  return 0;
}

void kx_receiver_stop(kx_receiver_context* ctx) {
  if (ctx->client_fd >= 0) close(ctx->client_fd);
  ctx->client_fd = -1;
  if (ctx->listen_fd >= 0) close(ctx->listen_fd);
  ctx->listen_fd = -1;
  kx_parser_free(&ctx->parser);
  kx_tx_queue_free(&ctx->tx);
  ctx->decrypt_buf.clear();
  ctx->decrypt_buf.shrink_to_fit();
  ctx->encrypt_buf.clear();
  ctx->encrypt_buf.shrink_to_fit();
  kx_sec_store_close(&ctx->store);
  kx_window_destroy(&ctx->window);
  std::fprintf(stderr, "[main] bye\n");
}
