#!/bin/sh
# Builds the fuzz harnesses with clang (libFuzzer, ASan, UBSan) into
# build-fuzzers/ at the top of the tree, apart from the main build.
# Needs clang++ and the fuzzer runtime: apt-get install -y clang libclang-rt-14-dev
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build-fuzzers}
cmake -S "$here" -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$out" -j"${JOBS:-4}"
echo "fuzzers in $out/bin"
