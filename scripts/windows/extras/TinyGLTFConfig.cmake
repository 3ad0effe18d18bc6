# TinyGLTF's implementation as a static library, with the stb library it decodes images with.
get_filename_component(_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET TinyGLTF::TinyGLTF)
  add_library(TinyGLTF::TinyGLTF STATIC IMPORTED)
  set_target_properties(TinyGLTF::TinyGLTF PROPERTIES
    IMPORTED_LOCATION "${_prefix}/lib/libtinygltf.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include;${_prefix}/include/stb"
    INTERFACE_LINK_LIBRARIES "${_prefix}/lib/libstb.a")
endif()
