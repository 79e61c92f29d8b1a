#!/usr/bin/env bash
# Builds and runs every test: an optimised build with assertions, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DVORLAX_ASSERTS=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Release -DVORLAX_ASSERTS=ON -DVORLAX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
VORLAX_SANITIZED=1 ctest --test-dir build/asan --output-on-failure -j "$jobs"
