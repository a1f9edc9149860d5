#pragma once
// The sender's input events (app type 0x33) posted as local input through an injector.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/input/input_injector.h"

inline constexpr std::size_t KX_INPUT_KIND_MAX = 31;

// Posts the event of `object` ("kind" with its keys). 0 when posted; -1 for an unknown kind, a key event
// without "keyCode", or an injector that refused it.
int kx_input_inject_apply(qv::input::InputInjector* injector, const nlohmann::json& object);
