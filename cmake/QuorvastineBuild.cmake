# Build-wide settings and the small helpers every folder uses.

# ccache with paths taken relative to the source tree, so that a fresh clone elsewhere reuses the cache.
find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  set(QV_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
                         ${QV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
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
# Programs run from the build tree find the source tree's tables through this link, as an installed
# program finds its prefix's share folder, so that no source path is compiled into the sender.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/share/quorvastine)
file(CREATE_LINK ${QV_SOURCE_LANGUAGES_DIR} ${PROJECT_BINARY_DIR}/share/quorvastine/Languages SYMBOLIC)

# A sender subsystem's library from the .cpp files of the current folder, and only of that folder. A folder
# of headers alone makes an INTERFACE library.
# qv_sender_library(name [PUBLIC ...] [PRIVATE ...])
function(qv_sender_library name)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  endif()
endfunction()

# qv_test(NAME n SOURCES ... LIBS ... [QT_MAIN|GUI_MAIN|WIDGETS_MAIN|OWN_MAIN] [LABELS ...])
# One GoogleTest binary. QT_MAIN gives it a main() that runs a QCoreApplication, GUI_MAIN a QGuiApplication,
# WIDGETS_MAIN a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise); OWN_MAIN: its sources have one.
include(GoogleTest)
function(qv_test)
  cmake_parse_arguments(T "QT_MAIN;GUI_MAIN;WIDGETS_MAIN;OWN_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_WIDGETS_MAIN)
    target_link_libraries(${T_NAME} PRIVATE qv_test_widgets_main)
  elseif(T_GUI_MAIN)
    target_link_libraries(${T_NAME} PRIVATE qv_test_gui_main)
  elseif(T_QT_MAIN)
    target_link_libraries(${T_NAME} PRIVATE qv_test_qt_main)
  elseif(NOT T_OWN_MAIN)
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
