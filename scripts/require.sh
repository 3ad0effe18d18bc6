# Sourced by scripts that need a command this project does not install for ./play.sh and ./test.sh
# (benchmarks, screenshots) or that check a tool before relying on it: one line naming the Debian
# package when the command is missing, instead of a different path taken in silence.
#   henwarden_require COMMAND PACKAGE   returns 1 after the message when COMMAND is not on the PATH
henwarden_require() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "$1 not found: install the Debian package $2 (apt-get install $2)" >&2
  return 1
}
