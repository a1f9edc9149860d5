# Every target has the project root on its include path, so the compiler lets any file include any header.
# qv_write_include_manifest() records each library's and program's folder, files and direct qv_ links;
# check_includes.py reads the record and refuses a file that includes a header of a target its own target
# does not reach through its links.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/QuorvastineLayers.cmake)

set(QV_INCLUDE_MANIFEST ${PROJECT_BINARY_DIR}/include_manifest.json)

define_property(DIRECTORY PROPERTY QV_INCLUDES_UNCHECKED INHERITED
                BRIEF_DOCS "The targets of this folder and the ones below it are not checked")

# The targets of the current folder and the ones below it are left out of the check (their headers still
# count as theirs). For the test and benchmark trees, whose helpers share header-only files across folders.
function(qv_leave_includes_unchecked)
  set_property(DIRECTORY PROPERTY QV_INCLUDES_UNCHECKED TRUE)
endfunction()

# The libraries and programs of DIR and the folders below it.
function(_qv_collect_built_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY$" OR type STREQUAL "EXECUTABLE")
      set_property(GLOBAL APPEND PROPERTY QV_BUILT_TARGETS ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _qv_collect_built_targets(${subdir})
  endforeach()
endfunction()

# TARGET's source files inside the project, relative to its root.
function(_qv_project_sources target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(files "")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    if(NOT rel MATCHES "^\\.\\./" AND EXISTS ${path})
      list(APPEND files ${rel})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_qv_json_array out)
  set(joined "")
  set(separator "")
  foreach(item ${ARGN})
    string(APPEND joined "${separator}\"${item}\"")
    set(separator ", ")
  endforeach()
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# Writes QV_INCLUDE_MANIFEST as JSON: {"targets": [{"name", "folder", "files", "links", "checked"}]}, one
# entry per library and program of the project; folders and files relative to the project root, links the
# qv_ libraries the target links directly.
function(qv_write_include_manifest)
  set_property(GLOBAL PROPERTY QV_BUILT_TARGETS "")
  _qv_collect_built_targets(${PROJECT_SOURCE_DIR})
  get_property(targets GLOBAL PROPERTY QV_BUILT_TARGETS)
  set(body "")
  set(separator "")
  foreach(target ${targets})
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    _qv_project_sources(${target} files)
    _qv_direct_links(${target} links)
    _qv_json_array(files_json ${files})
    _qv_json_array(links_json ${links})
    get_property(unchecked DIRECTORY ${dir} PROPERTY QV_INCLUDES_UNCHECKED)
    if(unchecked)
      set(checked false)
    else()
      set(checked true)
    endif()
    string(APPEND body "${separator}  {\"name\": \"${target}\", \"folder\": \"${folder}\",\n   \"files\": ${files_json},\n"
                       "   \"links\": ${links_json}, \"checked\": ${checked}}")
    set(separator ",\n")
  endforeach()
  file(GENERATE OUTPUT ${QV_INCLUDE_MANIFEST} CONTENT "{\"targets\": [\n${body}\n]}\n")
endfunction()
