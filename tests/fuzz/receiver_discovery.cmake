# Sender presence records as the receiver reads them from the network.
qv_fuzz_library(NAME qv_fuzz_receiver_discovery
                SOURCES receiver/discovery/txt_fields.cpp receiver/wire/utf8.cpp platform/dnssd/txt_record.cpp)

qv_fuzz_target(NAME fuzz_sender_presence SOURCES sender_presence_fuzz.cpp LIBS qv_fuzz_receiver_discovery)
