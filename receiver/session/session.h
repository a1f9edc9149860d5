#pragma once
// The end of a session: the one place that closes the connection and tells every module.

struct kx_receiver_context;

// Closes the connection, forgets what the sender said and returns every module and the screen to idle.
void kx_session_end(kx_receiver_context* ctx);
