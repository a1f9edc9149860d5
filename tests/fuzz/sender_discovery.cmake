# Receivers' discovery records as the sender reads them.
qv_fuzz_library(NAME qv_fuzz_sender_receiver_record
                SOURCES sender/service/types/receiver_record.cpp sender/service/types/discovered_receiver.cpp
                        sender/service/types/ipv4_text.cpp sender/texts/plain_text.cpp platform/netif/names.cpp
                LIBS qv_fuzz_platform_dnssd)

qv_fuzz_target(NAME fuzz_receiver_record SOURCES receiver_record_fuzz.cpp LIBS qv_fuzz_sender_receiver_record)
