# The one way a subsystem folder becomes a library.
# zel_library(name [RECURSE] [DEPS lib...]): one static library per subsystem folder, sources picked
# up from the folder (with RECURSE, from its sub-folders too: a library split into layer folders).
# A library exposes only its own headers, included as "folder/header.h": its include directory
# holds one link, named after the folder, to the folder itself, so a file can include a
# header only from the libraries it links (scripts/check_layering.sh states the allowed order).
function(zel_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(include_root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${include_root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A folder of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${include_root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zel_warnings(${name})
endfunction()
