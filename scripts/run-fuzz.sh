#!/usr/bin/env bash
# Builds the model loader's libFuzzer target with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer, no recovery) and runs it for a bounded time from the committed
# seed corpus. Exits non-zero on any crash, sanitizer report, leak or time-out.
#   HENWARDEN_FUZZ_SECONDS  how long to fuzz (default 60)
#   HENWARDEN_FUZZ_BUILD    build folder (default build-fuzz at the repository root)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HENWARDEN_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${HENWARDEN_FUZZ_SECONDS:-60}"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzz_model_loader

# New inputs the fuzzer finds go to a scratch folder; the committed corpus is only read.
scratch="$(mktemp -d /tmp/henwarden-fuzz-corpus.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

echo "Fuzzing the model loader for ${seconds} s"
"$build/fuzz_model_loader" \
  -max_total_time="$seconds" \
  -max_len=8192 \
  -timeout=25 \
  -rss_limit_mb=4096 \
  -print_final_stats=1 \
  -dict="$root/fuzz/gltf.dict" \
  -artifact_prefix="$build/artifacts/" \
  "$scratch" "$root/fuzz/corpus"
echo "Fuzzing found no crash"
