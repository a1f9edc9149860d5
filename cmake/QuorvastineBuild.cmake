# Build-wide settings and the small helpers every folder uses.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE})
endif()

add_compile_options(-Wall -Wextra)
if(QV_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Where the source tree's Languages folder is; the installed copy is searched first.
set(QV_SOURCE_LANGUAGES_DIR ${PROJECT_SOURCE_DIR}/Languages)

# Adds every direct child folder of PARENT that has a CMakeLists.txt, in name order.
function(qv_add_child_folders parent)
  file(GLOB children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# qv_test(NAME n SOURCES ... LIBS ... [QT_MAIN] [LABELS ...])
# One GoogleTest binary. QT_MAIN gives it a main() that runs a QCoreApplication (offscreen GUI when needed).
include(GoogleTest)
function(qv_test)
  cmake_parse_arguments(T "QT_MAIN;GUI_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_GUI_MAIN)
    target_link_libraries(${T_NAME} PRIVATE qv_test_gui_main)
  elseif(T_QT_MAIN)
    target_link_libraries(${T_NAME} PRIVATE qv_test_qt_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                              QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
                                  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
