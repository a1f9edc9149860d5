#include "receiver/session/advertising.h"

#include <strings.h>

#include <cstring>
#include <ctime>
#include <string>

#include "platform/defaults/defaults.h"
#include "receiver/context/context.h"
#include "receiver/discovery/bonjour.h"
#include "receiver/discovery/txt_fields.h"
#include "receiver/log/log.h"
#include "receiver/profile/profile.h"
#include "receiver/screen/screen.h"
#include "receiver/screen/screen_texts.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/texts/i18n.h"
#include "receiver/ui/status.h"

namespace {

kx_discovery_context& disc(kx_receiver_context* ctx) { return ctx->discovery; }

qv::dnssd::TxtEntries build_txt(kx_receiver_context* ctx) {
  kx_receiver_txt_input in;
  const kx_link_addresses& a = ctx->addresses;
  in.name = ctx->identity.instance_name;
  in.receiver_id = ctx->identity.receiver_id;
  in.preferred = a.preferred;
  in.thunderbolt = a.thunderbolt;
  in.link_local = a.link_local;
  in.lan = a.lan;
  in.ethernet = a.ethernet;
  in.wifi = a.wifi;
  in.panel = ctx->texts.panel_text;
  in.hevc_decode = ctx->profile.capabilities.hevc_decode;
  in.hevc_software_decode = ctx->profile.capabilities.hevc_software_decode;
  in.raw_nv12 = ctx->profile.capabilities.raw_nv12;
  const kx_connect_request& req = ctx->discovery.request;
  in.connect_token = req.token;
  in.connect_target = req.target;
  in.connect_pair = req.pair;
  kx_profile_screen screen{};
  if (kx_screen_probe_display(ctx, &screen)) {
    in.panel_width = screen.panel_width;
    in.panel_height = screen.panel_height;
  }
  return kx_txt_fields_receiver_entries(in);
}

// The service exists only while the machine has an address a sender can reach.
void bonjour_update(kx_receiver_context* ctx) {
  kx_bonjour_withdraw(&disc(ctx));
  if (ctx->addresses.preferred[0] == '\0') return;
  kx_bonjour_register(&disc(ctx), ctx->identity.instance_name, build_txt(ctx));
}

void sender_browser_init(kx_receiver_context* ctx) {
  std::string stored;
  try {
    qv::defaults::Domain domain(KX_PREFS_DOMAIN);
    stored = domain.string(KX_PREFS_TARGET_SENDER_ID).value_or("");
  } catch (const std::exception& e) {
    kx_log_error(KX_LOG_BONJOUR, "could not read the chosen sender: %s", e.what());
  }
  if (stored.size() >= KX_ROSTER_ID_CHARS) stored.resize(KX_ROSTER_ID_CHARS - 1);
  kx_bonjour_browse(&disc(ctx), stored.c_str());
}

void store_target(const kx_sender_roster& roster) {
  try {
    qv::defaults::Domain domain(KX_PREFS_DOMAIN);
    if (roster.target[0] == '\0') {
      domain.remove(KX_PREFS_TARGET_SENDER_ID);
    } else {
      domain.set(KX_PREFS_TARGET_SENDER_ID, std::string(roster.target));
    }
  } catch (const std::exception& e) {
    kx_log_error(KX_LOG_MAIN, "could not store the chosen sender: %s", e.what());
  }
}

void end_pin_override(kx_receiver_context* ctx) {
  disc(ctx).pin_override = false;
  std::memset(disc(ctx).own_pin, 0, sizeof disc(ctx).own_pin);
  std::memset(disc(ctx).typed_pin, 0, sizeof disc(ctx).typed_pin);
}

// A lockout draws a new PIN, unless one was already running.
bool pin_drawn_during_override(const kx_receiver_context* ctx) {
  return ctx->discovery.pin_override && std::strcmp(ctx->sec.session.pin, ctx->discovery.typed_pin) != 0;
}

void restore_own_pin(kx_receiver_context* ctx) {
  if (!disc(ctx).pin_override) return;
  if (kx_sec_session_set_pairing_pin(&ctx->sec.session, disc(ctx).own_pin) != 0)
    kx_log_error(KX_LOG_BONJOUR, "the receiver's own PIN could not be put back");
  end_pin_override(ctx);
}

void entered_pin(const kx_receiver_context* ctx, char out[KX_PIN_DIGITS + 1]) {
  out[0] = '\0';
  if (ctx->ui.status != nullptr) kx_status_get_entered_pin(ctx->ui.status, out);
}

void connect_request(kx_receiver_context* ctx, std::uint64_t now) {
  kx_discovery_context& d = disc(ctx);
  if (!kx_connect_request_may_renew(&d.request, now)) return;
  const int index = kx_sender_roster_target_index(&d.roster);
  const kx_roster_entry* entry = index >= 0 ? &d.roster.entries[index] : nullptr;
  char pin[KX_PIN_DIGITS + 1];
  entered_pin(ctx, pin);
  const bool pair = entry != nullptr && entry->paired == 0 && std::strlen(pin) == KX_PIN_DIGITS;
  kx_connect_request_make(&d.request, now, static_cast<std::int64_t>(std::time(nullptr)),
                          entry != nullptr ? entry->sender_id : nullptr, pair);
  if (d.request.pair) {
    if (!d.pin_override) std::memcpy(d.own_pin, ctx->sec.session.pin, sizeof d.own_pin);
    if (kx_sec_session_set_pairing_pin(&ctx->sec.session, pin) == 0) {
      d.pin_override = true;
      std::memcpy(d.typed_pin, pin, sizeof d.typed_pin);
    }
  } else {
    restore_own_pin(ctx);
  }
  kx_advertising_update_txt(ctx);
  if (entry != nullptr && entry->name[0] != '\0') {
    const kx_i18n_pair name{"name", entry->name};
    kx_i18n_format(ctx->texts.status_text, sizeof ctx->texts.status_text, "receiver.status.requesting_named_sender",
                   &name, 1);
  } else {
    kx_screen_texts_set_status(ctx, "receiver.status.requesting_sender");
  }
  kx_log_notice(KX_LOG_MAIN, "receiver requested sender connect (token=%s target=%s pair=%d)", d.request.token,
                d.request.target[0] != '\0' ? d.request.target : "auto", d.request.pair ? 1 : 0);
}

void drop_request(kx_receiver_context* ctx) {
  if (!kx_connect_request_pending(&disc(ctx).request)) return;
  kx_connect_request_drop(&disc(ctx).request);
  kx_advertising_update_txt(ctx);
}

}  // namespace

void kx_advertising_start(kx_receiver_context* ctx) {
  disc(ctx).trust = &ctx->sec.store;
  if (kx_bonjour_open(&disc(ctx)) != 0) return;
  bonjour_update(ctx);
  sender_browser_init(ctx);
}

void kx_advertising_stop(kx_receiver_context* ctx) { kx_bonjour_close(&disc(ctx)); }

void kx_advertising_update_txt(kx_receiver_context* ctx) {
  if (disc(ctx).registry == nullptr) return;
  if (ctx->addresses.preferred[0] == '\0') {
    kx_bonjour_withdraw(&disc(ctx));
    return;
  }
  kx_bonjour_update_txt(&disc(ctx), ctx->identity.instance_name, build_txt(ctx));
}

void kx_advertising_addresses_changed(kx_receiver_context* ctx) {
  if (disc(ctx).registry == nullptr) return;
  bonjour_update(ctx);
  sender_browser_init(ctx);
}

void kx_advertising_apply_actions(kx_receiver_context* ctx, std::uint32_t actions, std::uint64_t now_ms) {
  kx_sender_roster& roster = disc(ctx).roster;
  if ((actions & KX_ACTION_TAKE_PICKED_SENDER) != 0 && ctx->ui.status != nullptr) {
    kx_sender_roster_choose(&roster, kx_status_take_selected_sender_index(ctx->ui.status));
    store_target(roster);
  }
  if ((actions & KX_ACTION_NEXT_SENDER) != 0 && roster.count > 0) {
    kx_sender_roster_cycle(&roster, +1);
    store_target(roster);
  }
  if ((actions & KX_ACTION_PREVIOUS_SENDER) != 0 && roster.count > 0) {
    kx_sender_roster_cycle(&roster, -1);
    store_target(roster);
  }
  if ((actions & KX_ACTION_CONNECT) != 0) connect_request(ctx, now_ms);
}

void kx_advertising_serve(kx_receiver_context* ctx, std::uint64_t now_ms) {
  if (ctx->link.client_fd >= 0) return;
  if (kx_connect_request_expired(&disc(ctx).request, now_ms)) {
    kx_connect_request_drop(&disc(ctx).request);
    restore_own_pin(ctx);
    kx_advertising_update_txt(ctx);
    kx_screen_texts_set_status(ctx, "receiver.status.waiting_for_sender");
  }
  kx_bonjour_drain(&disc(ctx));
}

void kx_advertising_session_began(kx_receiver_context* ctx) { drop_request(ctx); }

void kx_advertising_handshake_failed(kx_receiver_context* ctx, int code) {
  if (code == KX_SEC_RATE_LIMITED && pin_drawn_during_override(ctx)) {
    end_pin_override(ctx);
  } else {
    restore_own_pin(ctx);
  }
  drop_request(ctx);
}

void kx_advertising_pairing_succeeded(kx_receiver_context* ctx) {
  end_pin_override(ctx);
  if (ctx->ui.status != nullptr) kx_status_clear_entered_pin(ctx->ui.status);
  kx_bonjour_refresh_paired(&disc(ctx));
}

void kx_advertising_session_closed(kx_receiver_context* ctx, bool had_hello) {
  if (!had_hello && kx_connect_request_pending(&disc(ctx).request))
    kx_screen_texts_set_status(ctx, "receiver.status.requesting_sender");
}
