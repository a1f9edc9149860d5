# Configures a scratch project whose libraries break the layering (FAULT: cycle or upward) and expects the
# configuration to fail naming both libraries. A layered project must configure.
set(links_cycle "target_link_libraries(qv_a INTERFACE qv_b)\ntarget_link_libraries(qv_b INTERFACE qv_a)")
set(expected_cycle "qv_a and qv_b depend on each other")
set(links_upward "target_link_libraries(qv_a INTERFACE qv_b)")
set(expected_upward "qv_a links qv_b, which is added after it")

function(configure_scratch links out_result out_text)
  file(REMOVE_RECURSE ${SCRATCH})
  file(WRITE ${SCRATCH}/src/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(LayerScratch LANGUAGES NONE)\ninclude(${LAYERS})\n"
       "add_library(qv_a INTERFACE)\nadd_library(qv_b INTERFACE)\nadd_library(qv_c INTERFACE)\n"
       "target_link_libraries(qv_c INTERFACE qv_a qv_b)\n${links}\nqv_check_library_layers()\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SCRATCH}/src -B ${SCRATCH}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}${errors}" PARENT_SCOPE)
endfunction()

configure_scratch("target_link_libraries(qv_b INTERFACE qv_a)" result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a layered project was refused:\n${text}")
endif()

configure_scratch("${links_${FAULT}}" result text)
string(REGEX REPLACE "[ \n]+" " " flat "${text}")
if(result EQUAL 0 OR NOT flat MATCHES "${expected_${FAULT}}")
  message(FATAL_ERROR "expected a failure naming \"${expected_${FAULT}}\", got (${result}):\n${text}")
endif()
