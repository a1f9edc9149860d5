# Runs the launcher's install step as `cmake --install` would, once into a prefix and once staged under
# DESTDIR: the files land under DESTDIR, name the program at its final place, and nothing is written to the
# prefix itself.
file(REMOVE_RECURSE "${SCRATCH}")

function(expect_launcher root prefix)
  foreach(file share/applications/quorvastine.desktop share/dbus-1/services/com.quorvastine.Sender.service)
    if(NOT EXISTS "${root}/${file}")
      message(FATAL_ERROR "${root}/${file} was not written")
    endif()
    file(STRINGS "${root}/${file}" exec REGEX "^Exec=")
    list(GET exec 0 exec)
    if(NOT exec MATCHES "^Exec=${prefix}/bin/quorvastine( %u)?$")
      message(FATAL_ERROR "${file} names ${exec}, not ${prefix}/bin/quorvastine")
    endif()
  endforeach()
endfunction()

set(CMAKE_INSTALL_PREFIX "${SCRATCH}/prefix")
set(ENV{DESTDIR} "")
include("${SCRIPT}")
expect_launcher("${SCRATCH}/prefix" "${SCRATCH}/prefix")

set(CMAKE_INSTALL_PREFIX "${SCRATCH}/staged-prefix")
set(ENV{DESTDIR} "${SCRATCH}/stage")
include("${SCRIPT}")
expect_launcher("${SCRATCH}/stage${SCRATCH}/staged-prefix" "${SCRATCH}/staged-prefix")
if(EXISTS "${SCRATCH}/staged-prefix")
  message(FATAL_ERROR "a staged install wrote into its prefix ${SCRATCH}/staged-prefix")
endif()
