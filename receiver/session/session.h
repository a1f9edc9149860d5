#pragma once
// The end of a session: the one place that closes the connection and tells every module.

struct kx_receiver_context;

// Closes the connection, forgets what the sender said and returns every module and the screen to idle. A
// connection that never sent a handshake message started nothing: only its socket is closed.
void kx_session_end(kx_receiver_context* ctx);
