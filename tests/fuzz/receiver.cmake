# The receiver's parsers of sender input: frames, the handshake packets and envelopes, and JSON records.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_FUZZ_SODIUM REQUIRED IMPORTED_TARGET libsodium)

qv_fuzz_library(NAME qv_fuzz_receiver_framing
                SOURCES receiver/link/framing.cpp receiver/log/log.cpp platform/log/log.cpp)
qv_fuzz_library(NAME qv_fuzz_receiver_sec
                SOURCES receiver/secure/sec_session.cpp receiver/secure/sec_handshake.cpp receiver/secure/sec_envelope.cpp
                        receiver/secure/sec_crypto.cpp receiver/secure/sec_store.cpp receiver/storage/paths.cpp
                        receiver/storage/atomic_file.cpp receiver/link/framing.cpp receiver/log/log.cpp
                        platform/log/log.cpp platform/storage/private_storage.cpp
                LIBS PkgConfig::QV_FUZZ_SODIUM)
qv_fuzz_library(NAME qv_fuzz_receiver_json
                SOURCES receiver/wire/json_read.cpp receiver/wire/json_write.cpp receiver/wire/log_text.cpp
                        receiver/wire/utf8.cpp receiver/log/log.cpp platform/log/log.cpp
                LIBS nlohmann_json::nlohmann_json)

qv_fuzz_target(NAME fuzz_receiver_frames SOURCES receiver_frames_fuzz.cpp LIBS qv_fuzz_receiver_framing)
qv_fuzz_target(NAME fuzz_receiver_handshake SOURCES receiver_handshake_fuzz.cpp LIBS qv_fuzz_receiver_sec)
qv_fuzz_target(NAME fuzz_receiver_json SOURCES receiver_json_fuzz.cpp LIBS qv_fuzz_receiver_json)
