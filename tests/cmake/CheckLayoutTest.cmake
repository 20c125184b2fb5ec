# Runs the layout check on a small tree with one file of each zone and compares the broken rules it
# reports with the ones the tree holds on purpose (a shared folder such as media/ui/filter may be
# included by any screen; another subsystem's screen may not).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DZK_LAYOUT_ROOT=${CMAKE_CURRENT_LIST_DIR}/layout
                        -P ${ZK_SOURCE_DIR}/cmake/CheckLayout.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with broken rules:\n${out}")
endif()
string(REGEX MATCHALL "layout: [^\n]+ includes [^\n]+|layout: [^\n]+ no GUI library builds" reported "${out}")
string(REGEX REPLACE " \\([^)]*\\)" "" reported "${reported}")
string(REGEX REPLACE ": a ui/ folder that no GUI library builds" " stray" reported "${reported}")
set(expected
    "layout: Shared/Setting/ui/Stray.h stray"
    "layout: device/Link.cpp includes platform/ui/Bar.h"
    "layout: files/ui/cells/Cell.h includes files/ui/explorer/Explorer.h"
    "layout: files/ui/explorer/Explorer.cpp includes files/ui/search/Search.h"
    "layout: files/ui/explorer/Explorer.cpp includes media/ui/gallery/Gallery.h"
    "layout: files/ui/explorer/Explorer.cpp includes shell/Router.h"
    "layout: platform/ui/Bar.h includes files/ui/cells/Cell.h"
    "layout: shell/ui/home/Home.cpp includes files/ui/explorer/Explorer.h")
if(NOT reported STREQUAL expected)
  list(JOIN reported "\n  " got)
  list(JOIN expected "\n  " want)
  message(FATAL_ERROR "reported:\n  ${got}\nexpected:\n  ${want}\nfull output:\n${out}")
endif()
