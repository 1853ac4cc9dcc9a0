#!/usr/bin/env bash
# build_and_run.sh BUILD JOBS ARGS...: builds the ThreadSanitizer thread tests in their configured folder
# BUILD with JOBS compile jobs, then runs them with ARGS.
# CTest runs this beside the other tests: the build fills the processors that the window tests leave
# idle while they wait on their displays and painters, instead of taking a stage of its own before them.
set -euo pipefail
build=$1
jobs=$2
shift 2
cmake --build "$build" --target tsan_thread_tests -j"$jobs" >"$build/build.log" 2>&1 || {
    tail -n 60 "$build/build.log"
    echo "build_and_run.sh: the ThreadSanitizer build failed (whole log: $build/build.log)" >&2
    exit 1
}
exec "$build/tests/tsan/tsan_thread_tests" "$@"
