# One interface target carries the warning flags (and the optional sanitizers) for all our code.
add_library(henwarden_warnings INTERFACE)
target_compile_options(henwarden_warnings INTERFACE -Wall -Wextra)
if(HENWARDEN_SANITIZE)
  # -O1 and line tables only (-g1): reports keep exact function names and lines, and the build
  # takes minutes, not most of an hour (full debug information for vulkan.hpp under the
  # sanitizers costs several minutes a file). They come after the build type's -O2 -g and win.
  target_compile_options(henwarden_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -O1 -g1)
  target_link_options(henwarden_warnings INTERFACE -fsanitize=address,undefined)
endif()
