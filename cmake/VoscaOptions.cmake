# Compiler switches shared by every target of the tree.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  if(VOSCA_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

if(VOSCA_FUZZ)
  # Everything is instrumented for coverage; only the fuzz targets link the
  # libFuzzer driver (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VOSCA_FUZZING)
endif()

if(VOSCA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Windows 7 and later headers; ANSI API names are spelled out where used.
  add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
  # Programs and libraries carry their runtime (libstdc++, libgcc,
  # winpthread) so they start without MinGW DLLs beside them.
  set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
  set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -static")
  set(CMAKE_MODULE_LINKER_FLAGS "${CMAKE_MODULE_LINKER_FLAGS} -static")
endif()

# Object libraries of the core register themselves here.
define_property(GLOBAL PROPERTY VOSCA_CORE_OBJECTS
  BRIEF_DOCS "object libraries linked into the core" FULL_DOCS "see cmake/VoscaCore.cmake")
set_property(GLOBAL PROPERTY VOSCA_CORE_OBJECTS "")
define_property(GLOBAL PROPERTY VOSCA_CORE_LIBS
  BRIEF_DOCS "libraries the core links with" FULL_DOCS "see cmake/VoscaCore.cmake")
set_property(GLOBAL PROPERTY VOSCA_CORE_LIBS "")

# The include root of the engine and the compiler: a folder of the build
# tree holding only `engine` and `compiler` (links to the source folders), so
# that an include of library/, host/, net/ or shell/ from them does not
# compile. The engine knows nothing above it; the level that assembles the
# product (core/) lists the classes.
set(VOSCA_ENGINE_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include-engine)
file(MAKE_DIRECTORY ${VOSCA_ENGINE_INCLUDE_ROOT})
foreach(_dir engine compiler)
  if(NOT EXISTS ${VOSCA_ENGINE_INCLUDE_ROOT}/${_dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_dir} ${VOSCA_ENGINE_INCLUDE_ROOT}/${_dir} SYMBOLIC)
  endif()
endforeach()

# vosca_core_objects(<name> [ENGINE] SOURCES ... [LIBS ...]) adds an object
# library to the core. ENGINE marks the engine and compiler layers: they see
# only the engine include root.
function(vosca_core_objects name)
  cmake_parse_arguments(ARG "ENGINE" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  if(ARG_ENGINE)
    target_include_directories(${name} PUBLIC ${VOSCA_ENGINE_INCLUDE_ROOT})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  # Only what the public header marks JS_API leaves the shared library.
  set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE VOSCA_BUILDING_LIBRARY)
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY VOSCA_CORE_LIBS ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VOSCA_CORE_OBJECTS ${name})
endfunction()

if(WIN32 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND NOT CMAKE_HOST_WIN32)
  # Windows tests run here under wine64, one prefix per build tree.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${PROJECT_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix)
endif()
