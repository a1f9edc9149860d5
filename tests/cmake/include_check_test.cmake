# Writes a scratch project whose files include only headers their targets reach, plants one FAULT and expects
# the include check to fail naming the file, the header and the missing link. The clean project must pass,
# and so must the fault while the known list holds it; the stale fault lists one that does not occur.
set(file_source platform/a/a.cpp)
set(header_source sender/c/c.h)
set(expected_source "platform/a/a.cpp includes sender/c/c.h of qv_c, which qv_a does not link")
set(file_header platform/b/b.h)
set(header_header platform/a/a.h)
set(expected_header "platform/b/b.h includes platform/a/a.h of qv_a, which qv_b does not link")
set(file_program sender/tool/main.cpp)
set(header_program receiver/d/d.h)
set(expected_program "sender/tool/main.cpp includes receiver/d/d.h of qv_d, which tool does not link")
set(file_unowned sender/c/c.cpp)
set(header_unowned platform/loose/loose.h)
set(expected_unowned "sender/c/c.cpp includes platform/loose/loose.h, which belongs to no library")
set(file_stale platform/a/a.cpp)
set(header_stale sender/c/c.h)
set(expected_stale "platform/a/a.cpp: sender/c/c.h: listed as a known violation but no longer occurs")

# qv_b is header-only; qv_a links it privately, qv_c links qv_a, the program links qv_c: c.cpp reaches b.h
# through two links. Nothing links qv_d; the unchecked folder includes its header anyway.
function(write_scratch)
  file(REMOVE_RECURSE ${SCRATCH})
  set(src ${SCRATCH}/src)
  file(WRITE ${src}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(IncludeScratch LANGUAGES CXX)\ninclude(${INCLUDES})\n"
       "foreach(dir platform/b platform/a receiver/d sender/c sender/tool tests)\n"
       "  add_subdirectory(\${dir})\nendforeach()\nqv_write_include_manifest()\n")
  file(WRITE ${src}/platform/b/CMakeLists.txt "add_library(qv_b INTERFACE)\n")
  file(WRITE ${src}/platform/b/b.h "#pragma once\n")
  file(WRITE ${src}/platform/a/CMakeLists.txt
       "add_library(qv_a STATIC a.cpp)\ntarget_link_libraries(qv_a PRIVATE qv_b)\n")
  file(WRITE ${src}/platform/a/a.h "#pragma once\n#include \"platform/b/b.h\"\n")
  file(WRITE ${src}/platform/a/a.cpp "#include \"a.h\"\n")
  file(WRITE ${src}/receiver/d/CMakeLists.txt "add_library(qv_d STATIC d.cpp)\n")
  file(WRITE ${src}/receiver/d/d.h "#pragma once\n")
  file(WRITE ${src}/receiver/d/d.cpp "#include \"receiver/d/d.h\"\n")
  file(WRITE ${src}/sender/c/CMakeLists.txt "add_library(qv_c STATIC c.cpp)\ntarget_link_libraries(qv_c PUBLIC qv_a)\n")
  file(WRITE ${src}/sender/c/c.h "#pragma once\n#include \"platform/a/a.h\"\n")
  file(WRITE ${src}/sender/c/c.cpp "#include \"sender/c/c.h\"\n#include \"platform/b/b.h\"\n")
  file(WRITE ${src}/sender/tool/CMakeLists.txt "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE qv_c)\n")
  file(WRITE ${src}/sender/tool/main.cpp "#include \"sender/c/c.h\"\nint main() {}\n")
  file(WRITE ${src}/platform/loose/loose.h "#pragma once\n")
  file(WRITE ${src}/tests/CMakeLists.txt "qv_leave_includes_unchecked()\nadd_executable(t t.cpp)\n")
  file(WRITE ${src}/tests/t.cpp "#include \"receiver/d/d.h\"\nint main() {}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${SCRATCH}/build
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scratch project did not configure:\n${output}${errors}")
  endif()
endfunction()

function(run_check known out_result out_text)
  file(WRITE ${SCRATCH}/known.txt "${known}\n")
  execute_process(COMMAND ${PYTHON} ${CHECK} --root ${SCRATCH}/src --manifest ${SCRATCH}/build/include_manifest.json
                          --known ${SCRATCH}/known.txt
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}${errors}" PARENT_SCOPE)
endfunction()

write_scratch()
run_check("" result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a project that includes only what it links was refused:\n${text}")
endif()

set(known "${file_${FAULT}}: ${header_${FAULT}}")
if(NOT FAULT STREQUAL "stale")
  file(APPEND ${SCRATCH}/src/${file_${FAULT}} "#include \"${header_${FAULT}}\"\n")
  run_check("${known}" result text)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "a violation on the known list was refused:\n${text}")
  endif()
  set(known "")
endif()

run_check("${known}" result text)
if(result EQUAL 0 OR NOT text MATCHES "${expected_${FAULT}}")
  message(FATAL_ERROR "expected a failure naming \"${expected_${FAULT}}\", got (${result}):\n${text}")
endif()
