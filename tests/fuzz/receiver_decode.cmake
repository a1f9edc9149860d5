# The receiver's readers of raw NV12 headers (0x22) and tile-delta records (0x24).
pkg_check_modules(QV_FUZZ_LZ4 REQUIRED IMPORTED_TARGET liblz4)
find_package(Threads REQUIRED)

qv_fuzz_library(NAME qv_fuzz_receiver_decode
                SOURCES receiver/decode/raw_nv12.cpp receiver/decode/tile_delta.cpp receiver/decode/parallel_for.cpp
                        receiver/decode/log_once.cpp receiver/log/log.cpp platform/log/log.cpp
                        platform/pixelbuffer/pixel_buffer.cpp
                LIBS PkgConfig::QV_FUZZ_LZ4 Threads::Threads)

qv_fuzz_target(NAME fuzz_receiver_decode_frames SOURCES receiver_decode_frames_fuzz.cpp LIBS qv_fuzz_receiver_decode)
