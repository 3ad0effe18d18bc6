#!/usr/bin/env bash
# Runs one test executable of the sanitizer build (-DHENWARDEN_SANITIZE=ON): CTest starts every
# such test through this script (tests/CMakeLists.txt makes it the tests' CROSSCOMPILING_EMULATOR),
# and what it sets here also reaches the game the end-to-end tests start.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Any report fails the test: undefined behaviour stops the program like a memory error does.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The Vulkan loader unloads the driver (lavapipe) when the last instance is destroyed. Memory the
# driver still points to from its own globals then looks leaked, and the driver's code can no
# longer be named in a report or a suppression. Loaded with the program it is never unloaded, so
# leak checking stays on for the GPU and end-to-end tests. AddressSanitizer's runtime must come
# first in the list.
asan_runtime="$(${CXX:-g++} -print-file-name=libasan.so)"
driver="$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' /usr/share/vulkan/icd.d/lvp_icd.x86_64.json 2>/dev/null)"
if [ -e "$asan_runtime" ] && [ -n "$driver" ] && [ -e "$driver" ]; then
  export LD_PRELOAD="$asan_runtime:$driver${LD_PRELOAD:+:$LD_PRELOAD}"
fi
exec "$@"
