include_guard(GLOBAL)
# Every dependency comes from Debian's packages; nothing is vendored or downloaded.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Vulkan REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(glm REQUIRED)
find_package(glslang REQUIRED)
find_package(SPIRV-Tools-opt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(TinyGLTF REQUIRED)
find_package(Bullet REQUIRED)
# OpenAL Soft (libopenal-dev); CMake's FindOpenAL gives the OpenAL::OpenAL target.
find_package(OpenAL REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(INIREADER REQUIRED IMPORTED_TARGET INIReader)

# CMake's FindBullet gives variables rather than targets; wrap them in one.
add_library(henwarden_bullet INTERFACE)
add_library(henwarden::bullet ALIAS henwarden_bullet)
target_include_directories(henwarden_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(henwarden_bullet INTERFACE ${BULLET_LIBRARIES})

# Dear ImGui (Debian libimgui-dev): the core as a static library with its pkg-config file. Its GLFW
# and Vulkan backends ship only as sources among the package's examples; src/hud compiles them
# from there. Without them there would be no HUD, so their absence stops the configuration.
pkg_check_modules(IMGUI IMPORTED_TARGET imgui)
find_path(IMGUI_BACKEND_SOURCE_DIR imgui_impl_glfw.cpp
  PATHS /usr/share/doc/libimgui-dev/examples/backends NO_DEFAULT_PATH)
find_path(IMGUI_BACKEND_INCLUDE_DIR imgui_impl_vulkan.h PATH_SUFFIXES imgui/backends)
if(NOT IMGUI_FOUND OR NOT IMGUI_BACKEND_SOURCE_DIR OR NOT IMGUI_BACKEND_INCLUDE_DIR
   OR NOT EXISTS "${IMGUI_BACKEND_SOURCE_DIR}/imgui_impl_vulkan.cpp")
  message(FATAL_ERROR "Dear ImGui was not found: install the Debian package libimgui-dev "
                      "(scripts/install-deps.sh does). It must provide pkg-config 'imgui', the headers in "
                      "/usr/include/imgui/backends and the backend sources in "
                      "/usr/share/doc/libimgui-dev/examples/backends.")
endif()
