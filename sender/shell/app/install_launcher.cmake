# Runs at install time: the launcher and the bus activation file name the installed program, wherever
# --prefix put it, and are written under DESTDIR when one stages the install; the desktop's scheme-handler
# cache is refreshed when its tool is there and the files are in their final place.
set(QV_PROGRAM "${CMAKE_INSTALL_PREFIX}/bin/quorvastine")
set(QV_STAGE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(pair "quorvastine.desktop;share/applications" "com.quorvastine.Sender.service;share/dbus-1/services")
  list(GET pair 0 name)
  list(GET pair 1 folder)
  configure_file("${QV_APP_SOURCE_DIR}/${name}" "${QV_STAGE}/${folder}/${name}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${QV_STAGE}/${folder}/${name}")
  message(STATUS "Installing: ${QV_STAGE}/${folder}/${name}")
endforeach()
find_program(QV_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(QV_UPDATE_DESKTOP_DATABASE AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${QV_UPDATE_DESKTOP_DATABASE}" "${CMAKE_INSTALL_PREFIX}/share/applications")
endif()
