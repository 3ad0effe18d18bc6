#!/usr/bin/env bash
# Runs a Windows program of ours under Wine, for the tests and the benchmarks:
#   wine.sh [--prefix DIR] PROGRAM [ARGUMENTS...]
# The Wine prefix is private to the build: DIR, else $HENWARDEN_WINEPREFIX. It is made on first
# use (about 10 s), under a lock, and marked complete only once Wine has started in it.
# Wine's helper processes (wineserver and the services it starts) outlive the program and keep
# every inherited pipe open, so the program's output goes to files and is printed from there,
# with the Windows line ends made Unix ones. The exit status is the program's.
# The caller stops the helpers at the end with: WINEPREFIX=DIR wineserver -k
set -uo pipefail
prefix="${HENWARDEN_WINEPREFIX:-}"
if [ "${1:-}" = --prefix ]; then prefix="$2"; shift 2; fi
[ -n "$prefix" ] || { echo "wine.sh: no Wine prefix named (--prefix DIR or HENWARDEN_WINEPREFIX)" >&2; exit 2; }
[ $# -ge 1 ] || { echo "wine.sh: no program named" >&2; exit 2; }
command -v wine >/dev/null 2>&1 || { echo "wine.sh: wine not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$(dirname "$prefix")"
prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made: the game needs neither.
# This machine has no sound card: Wine's ALSA driver would print alsa-lib's complaints on its own
# standard error, and the game finds no sound device either way.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d;winealsa.drv=d"

if [ ! -e "$prefix/.henwarden-ready" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.henwarden-ready" ]; then
    rm -rf "$prefix"
    if ! wine wineboot -i >"$prefix.boot.log" 2>&1 </dev/null || [ ! -d "$prefix/drive_c" ]; then
      echo "wine.sh: Wine failed to start (making the prefix $prefix; see $prefix.boot.log)" >&2
      exit 1
    fi
    touch "$prefix/.henwarden-ready"
  fi
  flock -u 9
  exec 9>&-
fi

output="$(mktemp "${TMPDIR:-/tmp}/henwarden-wine.XXXXXX")"
errors="$(mktemp "${TMPDIR:-/tmp}/henwarden-wine.XXXXXX")"
trap 'rm -f "$output" "$errors"' EXIT
wine "$@" >"$output" 2>"$errors" </dev/null
status=$?
tr -d '\r' <"$output"
tr -d '\r' <"$errors" >&2
exit "$status"
