# The sender's secure channel: the handshake packets, the envelope opener and the receive loop's dispatch.
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_FUZZ_SECURE_SODIUM REQUIRED IMPORTED_TARGET libsodium)

qv_fuzz_library(NAME qv_fuzz_sender_secure
                SOURCES sender/link/secure/secure_aead.cpp sender/link/secure/peer_log_text.cpp
                        sender/link/secure/secure_crypto.cpp sender/link/secure/secure_data_folder.cpp
                        sender/link/secure/secure_envelope.cpp sender/link/secure/secure_error.cpp
                        sender/link/secure/secure_handshake.cpp sender/link/secure/secure_identity_store.cpp
                        sender/link/secure/secure_library_error.cpp sender/link/secure/secure_log.cpp
                        sender/link/secure/secure_receive_loop.cpp sender/link/secure/secure_send_path.cpp
                        sender/link/secure/secure_session.cpp sender/link/secure/secure_x25519_key.cpp
                        platform/dispatch/serial_queue.cpp platform/log/log.cpp
                        platform/storage/private_storage.cpp sender/texts/plain_text.cpp
                        tests/sender/link/support/secure_receiver_peer.cpp
                LIBS qv_fuzz_sender_link qv_fuzz_receiver_sec OpenSSL::Crypto Threads::Threads PkgConfig::QV_FUZZ_SECURE_SODIUM)

qv_fuzz_target(NAME fuzz_secure_handshake SOURCES secure_handshake_fuzz.cpp LIBS qv_fuzz_sender_secure)
qv_fuzz_target(NAME fuzz_secure_decrypt SOURCES secure_decrypt_fuzz.cpp LIBS qv_fuzz_sender_secure)
qv_fuzz_target(NAME fuzz_secure_receive_loop SOURCES secure_receive_loop_fuzz.cpp LIBS qv_fuzz_sender_secure)
