#include "receiver/screen/screen_texts.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "receiver/context/context.h"
#include "receiver/link/link_addresses.h"
#include "receiver/profile/profile.h"
#include "receiver/screen/screen.h"
#include "receiver/texts/i18n.h"
#include "receiver/wire/utf8.h"

namespace {

struct notice_keys {
  const char* first;
  const char* second;
};

// Indexed by notice code; 0 shows no notice.
constexpr notice_keys kNoticeKeys[] = {
    {nullptr, nullptr},
    {"receiver.notice.user_stop_1", "receiver.notice.user_stop_2"},
    {"receiver.notice.picture_change_1", "receiver.notice.picture_change_2"},
    {"receiver.notice.sender_quit_1", "receiver.notice.sender_quit_2"},
    {"receiver.notice.screen_recording_1", "receiver.notice.screen_recording_2"},
    {"receiver.notice.capture_failed_1", "receiver.notice.capture_failed_2"},
    {"receiver.notice.no_frames_1", "receiver.notice.no_frames_2"},
    {"receiver.notice.mac_sleep_1", "receiver.notice.mac_sleep_2"},
    {"receiver.notice.sender_silent_1", "receiver.notice.sender_silent_2"},
};

struct language_name {
  const char* code;
  const char* key;
};

constexpr language_name kLanguageNames[] = {
    {"de", "common.language.german"},  {"fr", "common.language.french"},   {"it", "common.language.italian"},
    {"ja", "common.language.japanese"}, {"ko", "common.language.korean"}, {"zh", "common.language.chinese"},
};

// Copies at most size - 1 bytes, cut on a character boundary.
void copy_text(char* out, std::size_t size, std::string_view text) {
  const std::string_view cut = kx_utf8_cut(text, size - 1);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

void rebuild_language_line(kx_receiver_context* ctx) {
  if (std::strcmp(ctx->settings.language_pref, KX_LANGUAGE_AUTO) != 0) {
    std::snprintf(ctx->texts.language_line, sizeof ctx->texts.language_line, "%s",
                  kx_screen_texts_language_display_name(ctx->settings.language_pref));
    return;
  }
  const std::string automatic = kx_i18n_get("receiver.language.auto");
  std::snprintf(ctx->texts.language_line, sizeof ctx->texts.language_line, "%s · %s", automatic.c_str(),
                kx_screen_texts_language_display_name(kx_i18n_current_language()));
}

void set_runtime_language(kx_receiver_context* ctx) {
  const bool automatic = std::strcmp(ctx->settings.language_pref, KX_LANGUAGE_AUTO) == 0;
  kx_i18n_set_runtime_language(automatic ? ctx->texts.sender_language : ctx->settings.language_pref);
}

}  // namespace

void kx_screen_texts_rebuild_idle_mode(kx_receiver_context* ctx) {
  kx_profile_screen screen{};
  const bool known = kx_screen_probe_display(ctx, &screen);
  kx_profile_idle_mode_text(ctx->texts.mode_text, sizeof ctx->texts.mode_text, known ? &screen : nullptr);
}

void kx_screen_texts_rebuild_panel(kx_receiver_context* ctx) {
  kx_profile_screen screen{};
  if (kx_screen_probe_display(ctx, &screen)) {
    const std::string text =
        std::to_string(screen.panel_width) + " x " + std::to_string(screen.panel_height) + " px (" + screen.name + ")";
    copy_text(ctx->texts.panel_text, sizeof ctx->texts.panel_text, text);
  } else {
    kx_i18n_copy(ctx->texts.panel_text, sizeof ctx->texts.panel_text, "receiver.panel.default");
  }
}

void kx_screen_texts_rebuild_host(kx_receiver_context* ctx) {
  const bool known = ctx->addresses.preferred[0] != '\0';
  kx_screen_texts_display_host(ctx->texts.host_label, sizeof ctx->texts.host_label, ctx->addresses.preferred, known);
  std::snprintf(ctx->texts.address_label_key, sizeof ctx->texts.address_label_key, "%s",
                kx_link_addresses_label_key(&ctx->addresses));
}

void kx_screen_texts_set_status(kx_receiver_context* ctx, const char* key) {
  kx_i18n_copy(ctx->texts.status_text, sizeof ctx->texts.status_text, key);
}

void kx_screen_texts_set_sender_name(kx_receiver_context* ctx, const char* name) {
  if (name[0] != '\0') {
    std::snprintf(ctx->texts.sender_name, sizeof ctx->texts.sender_name, "%s", name);
  } else {
    kx_i18n_copy(ctx->texts.sender_name, sizeof ctx->texts.sender_name, "receiver.status.sender_connected");
  }
}

void kx_screen_texts_set_requested_mode(kx_receiver_context* ctx, std::int64_t width, std::int64_t height,
                                        const char* source, const char* preset, const char* codec) {
  const bool has_preset = preset[0] != '\0';
  const bool has_codec = codec[0] != '\0';
  const bool has_source = source[0] != '\0';
  const char* key = has_preset && has_codec && has_source ? "receiver.mode.requested_source_preset_codec"
                    : has_preset && has_codec             ? "receiver.mode.requested_preset_codec"
                    : has_preset                          ? "receiver.mode.requested_preset"
                    : has_codec                           ? "receiver.mode.requested_codec"
                                                          : "receiver.mode.requested";
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  const kx_i18n_pair pairs[] = {
      {"width", w.c_str()}, {"height", h.c_str()}, {"source", source}, {"preset", preset}, {"codec", codec},
  };
  kx_i18n_format(ctx->texts.mode_text, sizeof ctx->texts.mode_text, key, pairs, sizeof pairs / sizeof pairs[0]);
}

void kx_screen_texts_set_receiving_mode(kx_receiver_context* ctx, int width, int height) {
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  const kx_i18n_pair pairs[] = {{"width", w.c_str()}, {"height", h.c_str()}};
  kx_i18n_format(ctx->texts.mode_text, sizeof ctx->texts.mode_text, "receiver.mode.receiving", pairs, 2);
}

void kx_screen_texts_adopt_sender_language(kx_receiver_context* ctx, const char* code) {
  kx_i18n_normalize_language(code, ctx->texts.sender_language);
  if (std::strcmp(ctx->settings.language_pref, KX_LANGUAGE_AUTO) != 0) return;
  set_runtime_language(ctx);
  rebuild_language_line(ctx);
}

void kx_screen_texts_rebuild_notice(kx_receiver_context* ctx) {
  const int code = ctx->session.notice_code;
  const bool valid = code > 0 && code < static_cast<int>(sizeof kNoticeKeys / sizeof kNoticeKeys[0]);
  for (int line = 0; line < 2; ++line) {
    const char* key = !valid ? nullptr : line == 0 ? kNoticeKeys[code].first : kNoticeKeys[code].second;
    if (key != nullptr) {
      kx_i18n_copy(ctx->texts.notice_lines[line], sizeof ctx->texts.notice_lines[line], key);
    } else {
      ctx->texts.notice_lines[line][0] = '\0';
    }
  }
}

void kx_screen_texts_set_trust_warning(kx_receiver_context* ctx, bool shown) {
  if (shown) {
    kx_i18n_copy(ctx->texts.trust_warning, sizeof ctx->texts.trust_warning, "receiver.status.trust_not_saved");
  } else {
    ctx->texts.trust_warning[0] = '\0';
  }
}

void kx_screen_texts_set_identity_notice(kx_receiver_context* ctx, bool shown) {
  if (shown) {
    kx_i18n_copy(ctx->texts.identity_notice, sizeof ctx->texts.identity_notice, "receiver.status.identity_replaced");
  } else {
    ctx->texts.identity_notice[0] = '\0';
  }
}

void kx_screen_texts_notice(const kx_receiver_context* ctx, const char** line1, const char** line2) {
  const kx_screen_texts& t = ctx->texts;
  if (t.notice_lines[0][0] != '\0' || t.notice_lines[1][0] != '\0') {
    *line1 = t.notice_lines[0];
    *line2 = t.notice_lines[1];
  } else if (t.trust_warning[0] != '\0') {
    *line1 = t.trust_warning;
    *line2 = t.identity_notice;
  } else {
    *line1 = t.identity_notice;
    *line2 = "";
  }
}

void kx_screen_texts_refresh_pairing_pause(kx_receiver_context* ctx, std::uint64_t now_ms) {
  const std::uint64_t remaining_ms = kx_sec_session_lockout_remaining_ms(&ctx->sec.session, now_ms);
  if (remaining_ms == 0) {
    ctx->texts.pairing_paused[0] = '\0';
    return;
  }
  const std::uint64_t seconds = (remaining_ms + 999) / 1000;
  char time[24];
  std::snprintf(time, sizeof time, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  const kx_i18n_pair pairs[] = {{"time", time}};
  kx_i18n_format(ctx->texts.pairing_paused, sizeof ctx->texts.pairing_paused, "receiver.status.pairing_paused", pairs,
                 1);
}

void kx_screen_texts_status_line(const kx_receiver_context* ctx, char* out, std::size_t size) {
  const char* status = ctx->texts.status_text;
  const char* pin = ctx->sec.session.pin;
  if (ctx->link.client_fd >= 0) {
    std::snprintf(out, size, "%s", status);
  } else if (ctx->texts.pairing_paused[0] != '\0') {
    std::snprintf(out, size, "%s  ·  %s", status, ctx->texts.pairing_paused);
  } else if (std::strlen(pin) == 6) {
    std::snprintf(out, size, "%s  ·  PIN %.3s %.3s", status, pin, pin + 3);
  } else {
    std::snprintf(out, size, "%s", status);
  }
}

void kx_screen_texts_refresh_idle_texts(kx_receiver_context* ctx) {
  kx_screen_texts_set_status(ctx, "receiver.status.waiting_for_sender");
  kx_i18n_copy(ctx->texts.waiting_text, sizeof ctx->texts.waiting_text, "receiver.status.waiting");
  kx_screen_texts_rebuild_idle_mode(ctx);
  kx_screen_texts_rebuild_host(ctx);
  kx_screen_texts_rebuild_notice(ctx);
  if (ctx->texts.trust_warning[0] != '\0') kx_screen_texts_set_trust_warning(ctx, true);
  if (ctx->texts.identity_notice[0] != '\0') kx_screen_texts_set_identity_notice(ctx, true);
}

void kx_screen_texts_apply_language_preference(kx_receiver_context* ctx) {
  set_runtime_language(ctx);
  rebuild_language_line(ctx);
  kx_screen_texts_refresh_idle_texts(ctx);
}

void kx_screen_texts_display_host(char* out, std::size_t size, const char* address, bool address_known) {
  char host[256] = {};
  const bool have_host =
      gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' && std::strcmp(host, "localhost") != 0;
  if (have_host) {
    host[std::strcspn(host, ".")] = '\0';
    host[KX_HOST_NAME_MAX] = '\0';
    if (address_known) {
      std::snprintf(out, size, "%s (%s)", host, address);
    } else {
      std::snprintf(out, size, "%s", host);
    }
    return;
  }
  if (address_known) {
    std::snprintf(out, size, "%s", address);
  } else {
    kx_i18n_copy(out, size, "receiver.network.not_detected");
  }
}

const char* kx_screen_texts_language_display_name(const char* code) {
  for (const auto& entry : kLanguageNames) {
    if (code != nullptr && std::strcmp(entry.code, code) == 0) return kx_i18n_get(entry.key);
  }
  return kx_i18n_get("common.language.english");
}
