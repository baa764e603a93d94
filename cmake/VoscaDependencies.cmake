# zlib, PCRE2 (8-bit library with its POSIX wrapper) and GoogleTest.
# Natively they come from Debian's packages; for the MinGW targets
# scripts/setup cross-builds PCRE2 and GoogleTest into .deps/<triplet>.
if(WIN32)
  set(VOSCA_DEPS_PREFIX "${PROJECT_SOURCE_DIR}/.deps/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32"
      CACHE PATH "prefix of the cross-built dependencies")
  list(PREPEND CMAKE_PREFIX_PATH "${VOSCA_DEPS_PREFIX}")
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VOSCA_DEPS_PREFIX}")
  set(ZLIB_USE_STATIC_LIBS ON)
endif()

find_package(ZLIB REQUIRED)

find_path(PCRE2_INCLUDE_DIR pcre2posix.h REQUIRED)
find_library(PCRE2_POSIX_LIBRARY NAMES pcre2-posix pcre2-posix-static REQUIRED)
find_library(PCRE2_8_LIBRARY NAMES pcre2-8 pcre2-8-static REQUIRED)
add_library(vosca_pcre2 INTERFACE)
target_include_directories(vosca_pcre2 INTERFACE ${PCRE2_INCLUDE_DIR})
target_link_libraries(vosca_pcre2 INTERFACE ${PCRE2_POSIX_LIBRARY} ${PCRE2_8_LIBRARY})
if(WIN32)
  target_compile_definitions(vosca_pcre2 INTERFACE PCRE2_STATIC)
endif()

if(VOSCA_TESTS)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
endif()
