#!/usr/bin/env bash
# Plays the game headless with scripted input and saves the README's screenshots here.
# Each shot runs in a private copy of the game (its own window.ini; models, shaders and sounds linked),
# with the fixed clock and a fixed spawn seed, so the same build gives the same pictures.
# Usage: docs/screenshots/take-screenshots.sh
#   HENWARDEN_BUILD_DIR   the build folder holding henwarden (default build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/game-tree.sh"
build="$(henwarden_build_dir)"
cd "$root"
source scripts/display.sh >/dev/null
# Every shot's tree lives in one scratch folder, removed on exit even when a shot fails.
make_scratch_folder shots

# shot NAME FRAMES STATIC_CHICKENS ANIMATED_CHICKENS SQUIRRELS HUD SCRIPT
shot() {
  local name=$1 frames=$2 statics=$3 animated=$4 squirrels=$5 hud=$6 script=$7
  local tree="$work/$name"
  make_game_tree "$tree" "$build/henwarden"
  write_window_ini "$tree" "$statics" "$animated" "$squirrels" hud="$hud"
  printf '%b' "$script" > "$tree/input.txt"
  if ! "$tree/henwarden" --run_headless --frames "$frames" --fixed_dt 0.016 --seed 2887 --no_user_options \
      --input "$tree/input.txt" --filename "$here/$name.png" > "$tree/output.txt" 2>&1; then
    cat "$tree/output.txt"
    echo "the $name shot failed" >&2
    exit 1
  fi
  echo "wrote $here/$name.png"
}

# Seed 2887 drops the first chicken to spawn in front of the pen's open gate; the player starts
# facing the pen and the barn. The scene's own features are shown without the HUD.
shot farm 8 4 1 1 false '1 mouse 0 200\n'
shot wireframe 8 4 1 1 false '1 mouse 0 200\n1 down F1\n2 up F1\n'
shot normals 8 4 1 1 false '1 mouse 0 200\n1 down N\n2 up N\n'
shot chicken 101 1 0 0 false '1 mouse 0 320\n75 down W\n100 up W\n'
shot carried 104 1 0 0 false '1 mouse 0 250\n75 down W\n94 up W\n96 down E\n97 up E\n100 mouse 0 -250\n'
shot walking-chicken 108 0 1 0 false '1 mouse 0 320\n75 down W\n100 up W\n'
shot squirrel 200 1 0 1 false '1 mouse -1800 250\n'
# The farm is drawn untextured and carries no texture coordinates; the squirrel's fur does.
shot texcoords 200 1 0 1 false '1 mouse -1800 250\n1 down T\n2 up T\n'

# The screen: the first round's start, walked up to the hen with her in reach (the squirrel,
# behind the player, is pointed at); the help panel; the pause menu; the banner after the
# squirrel got into the pen, which nobody stopped.
shot hud 96 1 0 1 true '1 mouse 0 250\n75 down W\n94 up W\n'
shot help 8 4 1 1 true '1 mouse 0 150\n2 down H\n3 up H\n'
shot pause 8 4 1 1 true '1 mouse 0 150\n2 down P\n3 up P\n'
# It gets in during frame 512; a quarter second later the banner is fully there.
shot banner 531 4 1 1 true '1 mouse 0 150\n'
