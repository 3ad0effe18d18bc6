# One interface target carries the warning flags (and the optional sanitizers) for all our code.
add_library(henwarden_warnings INTERFACE)
target_compile_options(henwarden_warnings INTERFACE -Wall -Wextra)
if(HENWARDEN_SANITIZE)
  # -O1 and line tables only (-g1): reports keep exact function names and lines, and the build
  # takes minutes, not most of an hour (full debug information for vulkan.hpp under the
  # sanitizers costs several minutes a file). They come after the build type's -O2 -g and win.
  # The vptr check needs the type information of every class it sees a call on, and Debian builds
  # glslang without it (its C++ interface, which the shader compiler uses, would not link).
  target_compile_options(henwarden_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr
                                                      -fno-omit-frame-pointer -O1 -g1)
  target_link_options(henwarden_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr)
endif()
