# glslang's default resource limits (GetDefaultResources), under the target name Debian's glslang
# package gives them.
get_filename_component(_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET glslang::glslang-default-resource-limits)
  add_library(glslang::glslang-default-resource-limits STATIC IMPORTED)
  set_target_properties(glslang::glslang-default-resource-limits PROPERTIES
    IMPORTED_LOCATION "${_prefix}/lib/libglslang-default-resource-limits.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include"
    INTERFACE_LINK_LIBRARIES glslang::glslang)
endif()
