#!/usr/bin/env bash
# Builds the ThreadSanitizer thread tests in their own folder, then runs them with the arguments given.
# CTest runs this beside the other tests: the build fills the processors that the window tests leave
# idle while they wait on their displays and painters, instead of taking a stage of its own before them.
set -euo pipefail
build=$1
shift
cmake --build "$build" --target tsan_thread_tests -j"${TAVRINE_TSAN_BUILD_JOBS:-2}" >"$build/build.log" 2>&1 || {
    tail -n 60 "$build/build.log"
    echo "build_and_run.sh: the ThreadSanitizer build failed (whole log: $build/build.log)" >&2
    exit 1
}
exec "$build/tests/tsan/tsan_thread_tests" "$@"
