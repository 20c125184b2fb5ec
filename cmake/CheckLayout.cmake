# Checks which source may include which header, so that screens stay apart:
#   cmake -DZK_LAYOUT_ROOT=<folder holding src/> -P cmake/CheckLayout.cmake
# Every file below src/ belongs to one zone:
#   core          everything outside a "ui/" folder and outside shell/: never includes GUI code
#   platform_ui   src/platform/ui/: the UI layer every screen builds on
#   shared        src/<subsystem>/ui/*, src/<subsystem>/ui/cells/: widgets several screens use
#   screen        src/<subsystem>/ui/<screen>/ and src/shell/ui/<screen>/: one screen
#   shell         the rest of src/shell/: the one place that knows every screen
# A screen includes the core, the UI layer, shared widgets and its own folder; screens meet only
# through the router that the shell implements. Prints one line per broken rule and fails.

cmake_minimum_required(VERSION 3.25)

if(NOT ZK_LAYOUT_ROOT)
  get_filename_component(ZK_LAYOUT_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
set(src_root "${ZK_LAYOUT_ROOT}/src")
# Subsystems with a GUI library of their own (src/<name>/ui/).
set(gui_subsystems files media admin)
# Folders below src/<subsystem>/ui/ that hold shared widgets rather than a screen.
set(shared_folders cells filter)
# Hand-overs that still go straight to another screen until the router carries them.
set(pending)

function(zone_of path out)
  if(path MATCHES "^shell/ui/([^/]+)/")
    set(zone "screen:shell/${CMAKE_MATCH_1}")
  elseif(path MATCHES "^shell/ui/")
    set(zone "shared:shell")
  elseif(path MATCHES "^shell/")
    set(zone shell)
  elseif(path MATCHES "^platform/ui/")
    set(zone platform_ui)
  elseif(path MATCHES "^([^/]+)/ui/([^/]+)/")
    if(NOT CMAKE_MATCH_1 IN_LIST gui_subsystems)
      set(zone stray)
    elseif(CMAKE_MATCH_2 IN_LIST shared_folders)
      set(zone "shared:${CMAKE_MATCH_1}")
    else()
      set(zone "screen:${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    endif()
  elseif(path MATCHES "^([^/]+)/ui/")
    if(CMAKE_MATCH_1 IN_LIST gui_subsystems)
      set(zone "shared:${CMAKE_MATCH_1}")
    else()
      set(zone stray)
    endif()
  elseif(path MATCHES "(^|/)ui/")
    set(zone stray)
  else()
    set(zone core)
  endif()
  set(${out} ${zone} PARENT_SCOPE)
endfunction()

function(may_include from to out)
  set(ok FALSE)
  if(from STREQUAL "shell" OR to STREQUAL "core" OR from STREQUAL to)
    set(ok TRUE)
  elseif(to STREQUAL "platform_ui")
    set(ok TRUE)
    if(from STREQUAL "core")
      set(ok FALSE)
    endif()
  elseif(to MATCHES "^shared:" AND (from MATCHES "^shared:" OR from MATCHES "^screen:"))
    set(ok TRUE)
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${src_root}" "${src_root}/*.cpp" "${src_root}/*.h")
list(SORT sources)
set(broken 0)
foreach(file IN LISTS sources)
  zone_of("${file}" from)
  if(from STREQUAL "stray")
    list(JOIN gui_subsystems "|" names)
    message("layout: ${file}: a ui/ folder that no GUI library builds (use platform/ui, shell or "
            "<${names}>/ui)")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  file(STRINGS "${src_root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(EXISTS "${src_root}/${header}")
      set(target "${header}")
    elseif(dir AND EXISTS "${src_root}/${dir}/${header}")
      set(target "${dir}/${header}")
    else()
      continue() # generated or from outside src/
    endif()
    zone_of("${target}" to)
    may_include("${from}" "${to}" ok)
    if(NOT ok AND NOT "${file}|${target}" IN_LIST pending)
      message("layout: ${file} (${from}) includes ${target} (${to})")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "layout: ${broken} broken rule(s). Screens reach each other through the router "
                      "(platform/ui/ScreenRouter.h, implemented in src/shell/); shared widgets go to "
                      "src/<subsystem>/ui/ or its cells/ folder.")
endif()
