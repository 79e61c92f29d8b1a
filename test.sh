#!/usr/bin/env bash
# Builds and runs every test: an optimised build with assertions, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# tests of the label "threads" (tests/CMakeLists.txt) under ThreadSanitizer.
# Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
common=(-DCMAKE_BUILD_TYPE=Release -DVORLAX_ASSERTS=ON -DVORLAX_WERROR=ON)

cmake -S . -B build/test "${common[@]}" >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake -S . -B build/asan "${common[@]}" -DVORLAX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
VORLAX_SANITIZED=1 ctest --test-dir build/asan --output-on-failure -j "$jobs"

cmake -S . -B build/tsan "${common[@]}" -DVORLAX_TSAN=ON >/dev/null
# only the engine and the test programs that hold threaded suites
cmake --build build/tsan -j "$jobs" --target threads_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
VORLAX_SANITIZED=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L '^threads$'
