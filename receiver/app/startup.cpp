#include "receiver/app/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/camera/camera_synthetic.h"
#include "platform/camera/camera_v4l2.h"
#include "platform/defaults/defaults.h"
#include "platform/privacy/input_access.h"
#include "receiver/app/instance_lock.h"
#include "receiver/app/prefs.h"
#include "receiver/app/settings.h"
#include "receiver/audio/mic.h"
#include "receiver/camera/camera.h"
#include "receiver/context/context.h"
#include "receiver/link/framing.h"
#include "receiver/link/link_addresses.h"
#include "receiver/link/listener.h"
#include "receiver/link/tx_queue.h"
#include "receiver/log/log.h"
#include "receiver/menu/power.h"
#include "receiver/menu/power_system.h"
#include "receiver/menu/privacy_menu.h"
#include "receiver/screen/screen.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/secure/sec_crypto.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"
#include "receiver/session/advertising.h"
#include "receiver/session/desktop_view.h"
#include "receiver/session/dispatch.h"
#include "receiver/session/display_profile.h"
#include "receiver/session/display_tweaks.h"
#include "receiver/session/frame_rate.h"
#include "receiver/session/handshake_pool.h"
#include "receiver/session/input_bridge.h"
#include "receiver/session/media.h"
#include "receiver/session/video.h"
#include "receiver/storage/paths.h"
#include "receiver/texts/i18n.h"

namespace {

// The menu's camera-and-microphone choice: withdrawing it stops both relays.
void on_privacy_changed(bool allowed, void* context) {
  if (!allowed) kx_media_stop_relays(static_cast<kx_receiver_context*>(context));
}

void on_menu_quit(void* context) { static_cast<kx_receiver_context*>(context)->loop.quit_requested = true; }

// QV_RECEIVER_CAMERA=synthetic captures a moving test pattern instead of the first V4L2 device.
kx_camera_opener camera_backend() {
  const char* choice = std::getenv("QV_RECEIVER_CAMERA");
  if (choice != nullptr && std::strcmp(choice, "synthetic") == 0) return qv::camera::openSyntheticCamera;
  return qv::camera::openV4L2Camera;
}

// The backends of the relays and the power assertions, chosen once.
void open_backends(kx_receiver_context* ctx) {
  ctx->audio.mic = kx_mic_capture_create();
  ctx->camera.capture = kx_camera_capture_create(camera_backend());
  kx_power_system_use(&ctx->menu.power);
}

constexpr std::size_t kInstanceHostMax = 96;
constexpr int kMaxPort = 65535;

void set_instance_name(kx_receiver_context* ctx) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    host[kInstanceHostMax] = '\0';
    std::snprintf(ctx->identity.instance_name, sizeof ctx->identity.instance_name, "Quorvastine %s", host);
  } else {
    std::snprintf(ctx->identity.instance_name, sizeof ctx->identity.instance_name, "Receiver");
  }
}

int trust_store_folder(const kx_options& options, std::string& folder) {
  if (options.sec_dir != nullptr) {
    folder = options.sec_dir;
  } else if (kx_paths_support_subfolder(KX_PATHS_TRUST_STORE_FOLDER, folder) != 0) {
    kx_log_error(KX_LOG_SEC, "fatal: no home folder for the identity/trust store");
    return -1;
  }
  return 0;
}

// A second receiver on the same folder would show a PIN of its own beside the first one's.
int lock_data_folder(kx_receiver_context* ctx, const std::string& folder) {
  ctx->identity.folder_lock_fd = kx_instance_lock_acquire(folder);
  if (ctx->identity.folder_lock_fd == KX_INSTANCE_LOCK_HELD)
    kx_log_error(KX_LOG_MAIN, "another receiver is already running on the data folder %s; not starting", folder.c_str());
  return ctx->identity.folder_lock_fd >= 0 ? 0 : -1;
}

// Listening before any window opens, so that a receiver that cannot have its port never shows a PIN.
int open_listener(kx_receiver_context* ctx) {
  ctx->link.listen_fd = kx_listener_open(ctx->link.port);
  if (ctx->link.listen_fd == KX_LISTENER_PORT_TAKEN) {
    kx_log_error(KX_LOG_MAIN, "port %d is already in use (another receiver or program listens on it); not starting",
                 ctx->link.port);
  } else if (ctx->link.listen_fd < 0) {
    kx_log_bare(qv::log::Level::error, KX_LOG_MAIN, "kx_net_listen failed");
  }
  if (ctx->link.listen_fd < 0) {
    ctx->link.listen_fd = -1;
    return -1;
  }
  if (ctx->link.port == 0) {
    ctx->link.port = kx_listener_local_port(ctx->link.listen_fd);
    kx_link_addresses_print_listening(ctx->link.port);
  }
  return 0;
}

int open_trust_store(kx_receiver_context* ctx, const std::string& folder) {
  if (kx_sec_store_open(&ctx->sec.store, folder.c_str()) != 0) {
    kx_log_error(KX_LOG_SEC, "fatal: could not initialize identity/trust store in %s", folder.c_str());
    return -1;
  }
  kx_sec_session_init(&ctx->sec.session);
  kx_screen_texts_set_identity_notice(ctx, ctx->sec.store.identity_replaced != nullptr);
  std::printf("KXReceiver: encrypted transport active (%.*s)\n", static_cast<int>(kx_sec_version_label.size()),
              kx_sec_version_label.data());
  std::fflush(stdout);
  return 0;
}

void load_receiver_id(kx_receiver_context* ctx) {
  qv::defaults::Domain domain(KX_PREFS_DOMAIN);
  if (kx_prefs_receiver_id(domain, ctx->identity.receiver_id, sizeof ctx->identity.receiver_id) == 0 &&
      ctx->identity.receiver_id[0] != '\0') {
    kx_log_notice(KX_LOG_IDENTITY, "receiver ID ready");
  } else {
    kx_log_error(KX_LOG_IDENTITY, "unable to persist receiver ID; using Bonjour name fallback");
  }
}

}  // namespace

const char* const kx_startup_usage =
    "usage: quorvastine-receiver [--windowed] [--port N] [--sec-dir FOLDER] [--permission-status] [--help]\n"
    "Shows this machine's screen to one sender at a time; it listens on TCP port N (default 54321, 0: any free\n"
    "port) and advertises itself on the local network.\n"
    "  --windowed           a window instead of the full screen\n"
    "  --port N             the TCP port to listen on\n"
    "  --sec-dir FOLDER     the identity and trust-store folder (default: the one in the user's data folder)\n"
    "  --permission-status  print the input permissions and exit\n"
    "  --help               this text\n";

kx_options kx_startup_parse_options(int argc, char** argv) {
  kx_options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    if (arg == "--permission-status") {
      options.permission_status = true;
      return options;
    }
    if (arg == "--windowed") {
      options.fullscreen = false;
      continue;
    }
    if (arg != "--sec-dir" && arg != "--port") {
      options.error = "unknown option " + arg;
      return options;
    }
    if (i + 1 >= argc) {
      options.error = "missing value for " + arg;
      return options;
    }
    const char* value = argv[++i];
    if (arg == "--sec-dir") {
      options.sec_dir = value;
      continue;
    }
    char* end = nullptr;
    const long port = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || port < 0 || port > kMaxPort) {
      options.error = std::string("bad port ") + value;
      return options;
    }
    options.port = static_cast<int>(port);
  }
  return options;
}

void kx_startup_print_permission_status() {
  int accessibility = 0, input_monitoring = 0;
  qv::privacy::InputAccessProbe probe;
  kx_input_bridge_grants(&probe, &accessibility, &input_monitoring);
  std::printf("KX_PERMISSION_STATUS:screen_recording=0:accessibility=%d:input_monitoring=%d\n", accessibility,
              input_monitoring);
  std::fflush(stdout);
}

int kx_startup_open(kx_receiver_context* ctx, const kx_options& options) {
  ctx->link.port = options.port;
  open_backends(ctx);

  // Settings, with the one-time copy from the older product's folder.
  std::string old_folder;
  if (kx_paths_support_subfolder(KX_PATHS_RECEIVER_FOLDER, ctx->settings.folder) == 0 &&
      kx_paths_support_subfolder(KX_PATHS_OLD_RECEIVER_FOLDER, old_folder) == 0) {
    kx_settings_migrate(ctx->settings.folder, old_folder);
    kx_settings_read_language(ctx->settings.folder, ctx->settings.language_pref, sizeof ctx->settings.language_pref);
  }
  if (std::strcmp(ctx->settings.language_pref, KX_LANGUAGE_AUTO) != 0)
    kx_i18n_set_runtime_language(ctx->settings.language_pref);
  kx_i18n_init();

  kx_link_addresses_probe(&ctx->addresses);
  kx_link_addresses_print_startup(&ctx->addresses, ctx->link.port);

  std::string store_folder;
  if (trust_store_folder(options, store_folder) != 0 || lock_data_folder(ctx, store_folder) != 0) return -1;
  if (open_listener(ctx) != 0 || open_trust_store(ctx, store_folder) != 0) return -1;
  load_receiver_id(ctx);
  set_instance_name(ctx);

  std::snprintf(ctx->session.input_mode, sizeof ctx->session.input_mode, "%s", KX_INPUT_MODE_OFF);
  kx_screen_texts_apply_language_preference(ctx);

  if (kx_screen_open(ctx, options.fullscreen) != 0) return -1;
  kx_display_tweaks_open(ctx);
  kx_privacy_menu_hooks hooks;
  hooks.on_privacy_changed = on_privacy_changed;
  hooks.on_quit = on_menu_quit;
  hooks.context = ctx;
  ctx->menu.privacy_menu = kx_privacy_menu_create(&ctx->menu.power, hooks);
  kx_privacy_menu_install(ctx->menu.privacy_menu);
  kx_power_set_session_awake(&ctx->menu.power, false);
  kx_screen_texts_rebuild_panel(ctx);
  kx_display_profile_refresh_scaling(ctx);
  kx_screen_texts_rebuild_idle_mode(ctx);
  kx_screen_texts_rebuild_host(ctx);
  ctx->profile.capabilities.own_desktop = true;

  if (kx_tx_queue_init(&ctx->link.tx, KX_TX_QUEUE_BYTES) != 0) {
    kx_log_bare(qv::log::Level::error, KX_LOG_MAIN, "kx_tx_queue_init failed");
    return -1;
  }
  if (kx_video_open(ctx) != 0) return -1;
  // After the video path has set the capabilities the record carries.
  kx_advertising_start(ctx);
  kx_framing_init(&ctx->link.parser, kx_dispatch_packet, ctx);
  kx_frame_rate_start(&ctx->frame_rate, kx_context_now(ctx));
  ctx->loop.refresh_due = true;
  return 0;
}

void kx_startup_close(kx_receiver_context* ctx) {
  if (ctx->link.client_fd >= 0) close(ctx->link.client_fd);
  ctx->link.client_fd = -1;
  kx_handshake_pool_close(&ctx->handshakes);
  kx_input_bridge_session_ended(ctx);
  kx_desktop_view_session_ended(ctx);
  kx_advertising_stop(ctx);
  if (ctx->link.listen_fd >= 0) close(ctx->link.listen_fd);
  ctx->link.listen_fd = -1;
  kx_framing_free(&ctx->link.parser);
  kx_tx_queue_free(&ctx->link.tx);
  ctx->sec.decrypt_buf.clear();
  ctx->sec.decrypt_buf.shrink_to_fit();
  ctx->sec.encrypt_buf.clear();
  ctx->sec.encrypt_buf.shrink_to_fit();
  kx_sec_store_close(&ctx->sec.store);
  kx_video_close(ctx);
  kx_media_close(ctx);
  kx_mic_capture_destroy(ctx->audio.mic);
  ctx->audio.mic = nullptr;
  kx_camera_capture_destroy(ctx->camera.capture);
  ctx->camera.capture = nullptr;
  kx_display_tweaks_close(ctx);
  kx_privacy_menu_destroy(ctx->menu.privacy_menu);
  ctx->menu.privacy_menu = nullptr;
  kx_power_release_assertions(&ctx->menu.power);
  kx_screen_close(ctx);
  kx_instance_lock_release(ctx->identity.folder_lock_fd);
  ctx->identity.folder_lock_fd = -1;
  kx_log_notice(KX_LOG_MAIN, "bye");
}
