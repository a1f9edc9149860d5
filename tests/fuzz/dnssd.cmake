# The TXT records of services found on the network, and the log text made from peer names.
qv_fuzz_library(NAME qv_fuzz_platform_dnssd SOURCES platform/dnssd/txt_record.cpp platform/dnssd/log_text.cpp)

qv_fuzz_target(NAME fuzz_txt_record SOURCES txt_record_fuzz.cpp LIBS qv_fuzz_platform_dnssd)
