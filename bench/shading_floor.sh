#!/usr/bin/env bash
# What a frame costs when its objects are not lit at all: the game next to vkcube, as in
# compare_vkcube.sh, with a second copy of the same executable whose object fragment shader writes
# one constant colour. Everything else stays: the same farm and animals rasterised with depth, the
# outlines, the HUD, the physics and present. No drawing order or recording can bring a frame
# below this copy's, so its ratio to vkcube says how far the frame can go without a cheaper
# picture.
#
# The copy runs the same executable with the assets of a scratch checkout (the models and sounds
# linked, the shaders copied and changed), which compare_vkcube.sh is given as its baseline; its
# rows are the "flat shading" rows.
#
# Usage: bench/shading_floor.sh [runs, default: 5] [frames, default: 240]
#   HENWARDEN_BUILD_DIR   the build folder holding henwarden (default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/game-tree.sh"
build="$(henwarden_build_dir)"

make_scratch_folder floor
scratch="$work"
mkdir -p "$scratch/assets"
ln -s "$root/assets/models" "$scratch/assets/models"
ln -s "$root/assets/sounds" "$scratch/assets/sounds"
cp -r "$root/assets/settings" "$root/assets/shaders" "$scratch/assets/"

# Keep the shader's inputs, uniforms and helper functions (the pipelines' layouts must not
# change); replace only its main().
original="$root/assets/shaders/texture_shadow.frag"
shader="$scratch/assets/shaders/texture_shadow.frag"
grep -q '^void main()' "$original" || { echo "no main() at the start of a line in $original" >&2; exit 1; }
awk '/^void main\(\)/ { exit } { print }' "$original" > "$shader"
printf 'void main()\n{\n    outColor = vec4(0.6, 0.5, 0.4, 1.0);\n}\n' >> "$shader"

BASELINE_SOURCES="$scratch" BASELINE_LABEL="flat shading" \
  "$root/bench/compare_vkcube.sh" "${1:-5}" "${2:-240}" "$build/henwarden"
