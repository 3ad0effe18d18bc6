include_guard(GLOBAL)
# Every dependency comes from Debian's packages; nothing is vendored or downloaded.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Vulkan REQUIRED)
find_package(glfw3 3.3 REQUIRED)
find_package(glm REQUIRED)
find_package(glslang REQUIRED)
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
