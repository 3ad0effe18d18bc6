#!/usr/bin/env bash
# Runs the Khronos glTF validator on the given .glb/.gltf files.
# Exit 0: no errors and no warnings; 1: problems (printed); 77: validator not available.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed"
  exit 77
fi
if [ ! -e "$root/.tools/node_modules/gltf-validator/package.json" ]; then
  echo "SKIP: gltf-validator is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
exec node "$root/tools/assetgen/validate.mjs" "$root/.tools/node_modules/gltf-validator" "$@"
