include_guard(GLOBAL)
# Every dependency comes from Debian's packages; nothing is vendored or downloaded. The Windows
# build (cmake/mingw-w64.cmake) finds the same packages in the prefix scripts/build-windows.sh
# builds from the libraries' sources, under the same names.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Vulkan REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(glm REQUIRED)
# glslang's package refers to the optimiser's targets: they come first.
find_package(SPIRV-Tools-opt REQUIRED)
find_package(glslang REQUIRED)
# glslang's own build makes its default resource limits only with its command-line tools; the
# Windows libraries have them as a package of their own.
if(WIN32)
  find_package(glslang-default-resource-limits REQUIRED)
endif()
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
if(WIN32)
  find_path(IMGUI_BACKEND_SOURCE_DIR imgui_impl_glfw.cpp PATHS ${HENWARDEN_WINDOWS_PREFIX}/share/imgui/backends
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
  find_path(IMGUI_BACKEND_SOURCE_DIR imgui_impl_glfw.cpp
    PATHS /usr/share/doc/libimgui-dev/examples/backends NO_DEFAULT_PATH)
endif()
find_path(IMGUI_BACKEND_INCLUDE_DIR imgui_impl_vulkan.h PATH_SUFFIXES imgui/backends)
if(NOT IMGUI_FOUND OR NOT IMGUI_BACKEND_SOURCE_DIR OR NOT IMGUI_BACKEND_INCLUDE_DIR
   OR NOT EXISTS "${IMGUI_BACKEND_SOURCE_DIR}/imgui_impl_vulkan.cpp")
  message(FATAL_ERROR "Dear ImGui was not found: install the Debian package libimgui-dev "
                      "(scripts/install-deps.sh does). It must provide pkg-config 'imgui', the headers in "
                      "/usr/include/imgui/backends and the backend sources in "
                      "/usr/share/doc/libimgui-dev/examples/backends.")
endif()

# On Windows the C++ runtime, libgcc and winpthread are linked in, so a player needs only the
# system's DLLs, the driver's vulkan-1.dll and OpenAL32.dll (which its licence keeps separate).
# OpenAL32.dll goes beside the build's executables, as in the package.
if(WIN32)
  add_link_options(-static)
  if(NOT EXISTS "${HENWARDEN_WINDOWS_PREFIX}/bin/OpenAL32.dll")
    message(FATAL_ERROR "OpenAL32.dll is not in ${HENWARDEN_WINDOWS_PREFIX}/bin: build with scripts/build-windows.sh")
  endif()
  file(COPY "${HENWARDEN_WINDOWS_PREFIX}/bin/OpenAL32.dll" DESTINATION "${CMAKE_BINARY_DIR}")
endif()
