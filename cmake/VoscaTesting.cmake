# vosca_add_test(<subsystem> SOURCES ... [LIBS ...] [DISPLAY] [SERVER <kind>])
# builds test_<subsystem> on GoogleTest and registers it as one ctest entry:
# under wine a process start costs far more than a test, so a subsystem's
# tests share one executable. DISPLAY marks tests that open windows: they
# share one X display, so they never run at the same time (screenshots would
# catch each other's windows). SERVER runs the test
# inside tests/harness/with-server so it finds a real server on 127.0.0.1.
# GoogleTest comes from Debian natively and from .deps/<triplet> (on the
# prefix path) for the MinGW builds.
set(VOSCA_GTEST_LIBS GTest::gtest_main GTest::gtest Threads::Threads)

add_library(vosca_test_support STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_support.cpp)
target_include_directories(vosca_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vosca_test_support PUBLIC ${VOSCA_GTEST_LIBS} ZLIB::ZLIB)
target_compile_definitions(vosca_test_support PRIVATE VOSCA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

function(vosca_add_test name)
  cmake_parse_arguments(ARG "DISPLAY" "SERVER" "SOURCES;LIBS" ${ARGN})
  set(target test_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} vosca_test_support)
  if(ARG_SERVER)
    # The harness starts the server on the Linux side, exports its port and
    # stops it afterwards; a Windows test under wine reaches it on 127.0.0.1.
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/with-server ${ARG_SERVER} --
             ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${name} COMMAND ${target})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VOSCA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures" TIMEOUT 900)
  if(ARG_DISPLAY)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x-display)
  endif()
endfunction()
