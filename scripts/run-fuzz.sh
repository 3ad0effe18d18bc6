#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers that take files a player may hand over (the model
# loader, the scripted-input reader that reads recordings, the settings reader) with clang-14
# (AddressSanitizer and UndefinedBehaviorSanitizer, no recovery) and runs each for a bounded time
# from its committed seed corpus. Exits non-zero on any crash, sanitizer report, leak or time-out.
#   HENWARDEN_FUZZ_SECONDS         how long to fuzz the model loader (default 60)
#   HENWARDEN_FUZZ_READER_SECONDS  how long to fuzz each of the two text readers (default 30)
#   HENWARDEN_FUZZ_BUILD           build folder (default build-fuzz at the repository root)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HENWARDEN_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${HENWARDEN_FUZZ_SECONDS:-60}"
readerSeconds="${HENWARDEN_FUZZ_READER_SECONDS:-30}"

CC=clang-14 CXX=clang++-14 cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzz_model_loader fuzz_input_script fuzz_settings

# New inputs the fuzzer finds go to a scratch folder; the committed corpora are only read.
scratch="$(mktemp -d /tmp/henwarden-fuzz-corpus.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

# fuzz <what> <target> <seconds> <dictionary> <corpus>
fuzz() {
  echo "Fuzzing the $1 for $3 s"
  mkdir -p "$scratch/$2"
  "$build/$2" \
    -max_total_time="$3" \
    -max_len=8192 \
    -timeout=25 \
    -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -dict="$4" \
    -artifact_prefix="$build/artifacts/$2-" \
    "$scratch/$2" "$5"
}

fuzz "model loader" fuzz_model_loader "$seconds" "$root/fuzz/gltf.dict" "$root/fuzz/corpus"
fuzz "scripted-input reader" fuzz_input_script "$readerSeconds" "$root/fuzz/input-script.dict" \
  "$root/fuzz/corpus-input-script"
fuzz "settings reader" fuzz_settings "$readerSeconds" "$root/fuzz/settings.dict" "$root/fuzz/corpus-settings"
echo "Fuzzing found no crash"
