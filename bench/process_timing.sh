# Sourced by the benchmark scripts that time whole processes. Needs $work, a scratch folder.
# milliseconds COMMAND...: wall milliseconds of one run of COMMAND; a failed run stops the series,
# showing the end of its output.
milliseconds() {
  local start end
  start=$(date +%s%N)
  if ! "$@" >"$work/last-output.txt" 2>&1; then
    echo "failed: $*" >&2
    tail -5 "$work/last-output.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000))e-3
}
