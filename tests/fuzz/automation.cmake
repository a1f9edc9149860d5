# The automation's readers of "quorvastine:" URLs and launch arguments.
find_package(Qt6 REQUIRED COMPONENTS Core)
qv_fuzz_library(NAME qv_fuzz_sender_automation
                SOURCES sender/shell/automation/automation_request.cpp sender/texts/plain_text.cpp LIBS Qt6::Core)

qv_fuzz_target(NAME fuzz_automation_request SOURCES automation_request_fuzz.cpp LIBS qv_fuzz_sender_automation)
