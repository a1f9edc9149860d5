# Runs at install time: the launcher and the bus activation file name the installed program, wherever
# --prefix put it; the desktop's scheme-handler cache is refreshed when its tool is there.
set(QV_PROGRAM "${CMAKE_INSTALL_PREFIX}/bin/quorvastine")
foreach(pair "quorvastine.desktop;share/applications" "com.quorvastine.Sender.service;share/dbus-1/services")
  list(GET pair 0 name)
  list(GET pair 1 folder)
  configure_file("${QV_APP_SOURCE_DIR}/${name}" "${CMAKE_INSTALL_PREFIX}/${folder}/${name}" @ONLY)
  message(STATUS "Installing: ${CMAKE_INSTALL_PREFIX}/${folder}/${name}")
endforeach()
find_program(QV_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(QV_UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${QV_UPDATE_DESKTOP_DATABASE}" "${CMAKE_INSTALL_PREFIX}/share/applications")
endif()
