#!/usr/bin/env bash
# The fuzz run's verdict (scripts/fuzz_run_target.sh) on a real libFuzzer program: a crash, a leak and an
# allocation over the memory limit fail and name the kept input; an input over the time limit is a warning
# that passes; a clean run passes.
set -euo pipefail
root="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clang -g -O1 -fsanitize=fuzzer,address "$root/tests/support/fuzz_verdict/target.c" -o "$work/target"
source "$root/scripts/fuzz_run_target.sh"
failures=0
# case mode expected-return expected-mark kept-prefix
check() {
    local name="$1" mode="$2" want_rc="$3" want_mark="$4" prefix="$5"
    # Only the slow input meets a short time limit (it runs for 4 s, whatever the pace). The others get a
    # limit far above what a loaded machine can take: on two busy cores the 6 GB allocation spent over a
    # second in the sanitizer's mapping of its shadow memory, before the memory limit's check saw it, and
    # the time limit ended it first: the fault read as a warning.
    local limit=600
    [ "$mode" != slow ] || limit=1
    mkdir -p "$work/seeds"
    printf 'x' >"$work/seeds/seed"
    local rc=0 out
    out=$(FUZZ_TIMEOUT="$limit" FUZZ_VERDICT_MODE="$mode" fuzz_run_target "$name" "$work/target" "$work/seeds" "$work/build" 3 16) || rc=$?
    local ok=1
    [ "$rc" -eq "$want_rc" ] || ok=0
    if [ -n "$want_mark" ]; then
        [ -e "$work/build/$name.$want_mark" ] || ok=0
    else
        [ ! -e "$work/build/$name.failed" ] && [ ! -e "$work/build/$name.slow" ] || ok=0
    fi
    if [ -n "$prefix" ]; then
        grep -q "findings/$name/$prefix" <<<"$out" || ok=0
    fi
    # A warning says it is one, and what it was about; a fault never reads as a warning.
    if [ "$want_mark" = slow ]; then
        grep -q "WARNING (not a failure): an input went over the time limit" <<<"$out" || ok=0
    elif [ "$want_mark" = failed ]; then
        grep -q "FOUND A FAULT" <<<"$out" || ok=0
        ! grep -q "WARNING" <<<"$out" || ok=0
    fi
    if [ "$ok" -eq 1 ]; then
        echo "ok: $name"
    else
        echo "WRONG: $name returned $rc, said:"
        echo "$out"
        sed 's/^/  log: /' "$work/build/$name.log" | tail -20
        failures=$((failures + 1))
    fi
}
check crash crash 1 failed crash-
check leak leak 1 failed leak-
check oom oom 1 failed oom-
check slow slow 0 slow timeout-
check clean clean 0 "" ""
# A later clean run of a target that once failed leaves no stale mark behind.
check again crash 1 failed crash-
check again clean 0 "" ""
[ "$failures" -eq 0 ]
