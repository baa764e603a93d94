# Links the registered object libraries into vosca_static (for our programs
# and tests) and the shared library vosca (vosca.dll / libvosca.so).
get_property(_objects GLOBAL PROPERTY VOSCA_CORE_OBJECTS)
get_property(_libs GLOBAL PROPERTY VOSCA_CORE_LIBS)
list(REMOVE_DUPLICATES _libs)
set(_sources "")
foreach(o IN LISTS _objects)
  list(APPEND _sources $<TARGET_OBJECTS:${o}>)
endforeach()

add_library(vosca_static STATIC ${_sources})
target_include_directories(vosca_static PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vosca_static PUBLIC ${_libs})

add_library(vosca SHARED ${_sources})
target_include_directories(vosca PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vosca PRIVATE ${_libs})
if(WIN32)
  set_target_properties(vosca PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
endif()
