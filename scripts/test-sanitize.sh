#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (FENK_SANITIZE)
# into build-asan and runs every test through ctest. Any address error, any
# undefined behaviour and any leak fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
bash scripts/install-deps.sh

# halt_on_error: the first report ends the program, with status 86 so that a
# test expecting a program to fail with status 1 cannot mistake a report for
# it. Slow unwinding gives leak reports whole stacks through libraries built
# without frame pointers, which the suppressions in lsan.supp need. The only
# leaks let through are fontconfig's configuration, listed there.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:fast_unwind_on_malloc=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=86:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# Tests never touch the user's own settings.
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

BUILD_DIR="${BUILD_DIR:-build-asan}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DFENK_SANITIZE=ON "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
cd "$BUILD_DIR"
ctest --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 1800
