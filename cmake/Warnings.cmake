# One interface target carries the warning flags (and the optional sanitizers) for all our code.
add_library(henwarden_warnings INTERFACE)
target_compile_options(henwarden_warnings INTERFACE -Wall -Wextra)
if(HENWARDEN_SANITIZE)
  target_compile_options(henwarden_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(henwarden_warnings INTERFACE -fsanitize=address,undefined)
endif()
