#!/usr/bin/env bash
# optimised_build_and_run.sh BUILD JOBS: builds the engine's look, digest and engine test programs in the
# configured optimised folder BUILD (RelWithDebInfo, the build scripts/run-program starts) with JOBS compile
# jobs, then runs each of them whole. The sanitizer build fills memory the program has not written with
# bytes of its own and compiles another code path under NDEBUG: these programs hold the same looks and
# digests in the build users run.
set -euo pipefail
build=$1
jobs=$2
programs=(model_fluid_tests model_brush_engines_tests model_brushes_tests painter_brushes_tests)
cmake --build "$build" --target "${programs[@]}" -j"$jobs" >"$build/build.log" 2>&1 || {
    tail -n 60 "$build/build.log"
    echo "optimised_build_and_run.sh: the optimised build failed (whole log: $build/build.log)" >&2
    exit 1
}
failed=()
for program in "${programs[@]}"; do
    echo "optimised_build_and_run.sh: $program"
    "$build/tests/$program" --gtest_brief=1 || failed+=("$program")
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "optimised_build_and_run.sh: failed in the optimised build: ${failed[*]}" >&2
    exit 1
fi
