# Each source folder is a small static library so that a test or a tool links only what it uses.
# A core module leaves out its "ui/" subfolders: those belong to the subsystem's GUI module, so the
# core never links Qt Widgets. A folder without sources yet gives an INTERFACE library.
function(zk_module name)
  cmake_parse_arguments(M "GUI" "" "DIRS;LIBS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
    if(NOT M_GUI)
      list(FILTER found EXCLUDE REGEX "/ui/")
    endif()
    list(APPEND srcs ${found})
  endforeach()
  foreach(pattern IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_LIBS})
  endif()
endfunction()

function(zk_core_module name)
  zk_module(${name} ${ARGN})
endfunction()

# One GUI library per subsystem. Which screen may include which header is checked by the
# layout_rules test (cmake/CheckLayout.cmake).
function(zk_gui_module name)
  zk_module(${name} GUI ${ARGN})
endfunction()

# zk_test(NAME SOURCES a.cpp ... LIBS zk_x ... [GUI] [NO_NETWORK] [PROCESSORS N])
# A GUI test gets a QApplication, a core test a QCoreApplication; both run offscreen. A NO_NETWORK test
# runs in a network namespace of its own with only loopback (for tests that start the whole application).
function(zk_test name)
  cmake_parse_arguments(T "GUI;NO_NETWORK" "PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  if(T_GUI AND ZK_CORE_ONLY)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE zk_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE zk_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  if(T_NO_NETWORK)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/no-network)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABELS}" PROCESSORS ${T_PROCESSORS})
endfunction()

# zk_window_test(NAME SOURCES...): a test that drives the built application's window from outside
# (tests/support/window); it runs in the release build, labelled "window".
function(zk_window_test name)
  if(ZK_CORE_ONLY OR ZK_SANITIZE)
    return()
  endif()
  # The application, its X server and the OCR keep about three cores busy: counted so, fewer of them
  # share the machine at once and their reads keep up with what the window draws.
  zk_test(${name} SOURCES ${ARGN} LIBS zk_window_test LABELS window PROCESSORS 3)
  add_dependencies(${name} zembrik-wireless reader-sim)
endfunction()
