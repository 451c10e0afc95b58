#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# The CLUMPP export test runs the real CLUMPP when it is beside the project.
clumpp="$(cd .. && pwd)/shared/tools/clumpp/CLUMPP"
if [ -z "${FENK_CLUMPP:-}" ] && [ -x "$clumpp" ]; then
  export FENK_CLUMPP="$clumpp"
fi
# Tests never touch the user's own settings.
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
