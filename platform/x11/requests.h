#pragma once
// The checks every X client here makes around its requests: replies freed on scope exit, checked
// requests, errors as text, atoms and extensions.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::x11 {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
// A reply or error from xcb, which the caller owns.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The server's error for a checked request; null when it succeeded (or the connection broke).
inline Reply<xcb_generic_error_t> requestError(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  return Reply<xcb_generic_error_t>(xcb_request_check(connection, cookie));
}

// True when a checked request went through: no error from the server and the connection still up.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie);

// "X error N (Name)" for an error the server returned.
std::string describeError(const xcb_generic_error_t& error);

// The atom named `name`, XCB_ATOM_NONE when the server did not answer (or, with `onlyIfExists`, when no
// such atom exists yet).
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name, bool onlyIfExists = false);

// Whether the server offers the extension; asked once per connection and kept by xcb.
bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension);

// A round trip: false when the server did not answer.
bool answers(xcb_connection_t* connection);

}  // namespace qv::x11
