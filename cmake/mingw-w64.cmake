# Cross-compiling for 64-bit Windows with mingw-w64 on Linux.
# The POSIX-threads flavour of the compilers: the win32-threads one has no std::thread or std::mutex.
# HENWARDEN_WINDOWS_PREFIX names the folder the Windows libraries were installed into
# (scripts/build-windows.sh builds it); only it and the mingw sysroot are searched for libraries,
# headers and CMake packages, never the Linux system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT HENWARDEN_WINDOWS_PREFIX AND DEFINED ENV{HENWARDEN_WINDOWS_PREFIX})
  set(HENWARDEN_WINDOWS_PREFIX "$ENV{HENWARDEN_WINDOWS_PREFIX}")
endif()
# try_compile projects read this file again: hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HENWARDEN_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${HENWARDEN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(HENWARDEN_WINDOWS_PREFIX)
  list(APPEND CMAKE_PREFIX_PATH "${HENWARDEN_WINDOWS_PREFIX}")
  # pkg-config must not offer the Linux system's .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} "${HENWARDEN_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
