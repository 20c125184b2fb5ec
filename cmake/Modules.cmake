# Each source folder is a small static library so that a test or a tool links only what it uses.
# Files under a "ui/" subfolder belong to the GUI library, never to a core module.
function(zk_core_module name)
  cmake_parse_arguments(M "" "" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS M_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h)
    list(FILTER found EXCLUDE REGEX "/ui/")
    list(APPEND srcs ${found})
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

# zk_test(NAME SOURCES a.cpp ... LIBS zk_x ... [GUI])
# A GUI test gets a QApplication, a core test a QCoreApplication; both run offscreen.
function(zk_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE zk_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE zk_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABELS}")
endfunction()
