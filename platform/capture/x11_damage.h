#pragma once
// XDamage on the root: a notice when anything was drawn, and the drawn rectangles since the last take.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/frame_source.h"

namespace qv::capture {

class RootDamage {
 public:
  // Starts tracking the root (the first notice covers all of it). nullopt with `error` filled when
  // DAMAGE or XFIXES is missing.
  static std::optional<RootDamage> create(xcb_connection_t* connection, xcb_window_t root, std::string* error);

  bool isNotify(const xcb_generic_event_t& event) const;
  // The damaged rectangles in root coordinates, and the damage cleared; nullopt when the request fails.
  std::optional<std::vector<Rect>> take(xcb_connection_t* connection) const;

 private:
  RootDamage(std::uint32_t damage, std::uint32_t region, std::uint8_t notifyCode)
      : damage_(damage), region_(region), notifyCode_(notifyCode) {}
  std::uint32_t damage_;
  std::uint32_t region_;
  std::uint8_t notifyCode_;
};

}  // namespace qv::capture
