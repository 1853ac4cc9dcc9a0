#!/usr/bin/env bash
# Runs a window test program while it holds one of this machine's window-test memory slots. A main-window
# test process under AddressSanitizer takes about 1.5 GB: CTest (and a second suite run beside it) may
# start more of them than memory holds, and the kernel then kills some. The slots are lock files in one
# folder for the whole machine, so suites run side by side share them. Their number: the environment's
# TAVRINE_WINDOW_TEST_SLOTS, else 60 % of the machine's memory in 1.5 GB steps (at least one).
set -uo pipefail
slots="${TAVRINE_WINDOW_TEST_SLOTS:-}"
if [ -z "$slots" ]; then
    total_kb=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
    slots=$((total_kb * 6 / 10 / 1024 / 1536))
fi
if [ "$slots" -lt 1 ]; then
    slots=1
fi
dir="${TMPDIR:-/tmp}/tavrine-window-test-slots"
mkdir -p "$dir"
while :; do
    for ((i = 1; i <= slots; ++i)); do
        exec {fd}>>"$dir/$i"
        if flock -n "$fd"; then
            # The lock goes with this shell (killed with the test at a time-out); the program does not
            # inherit it.
            "$@" {fd}>&-
            exit $?
        fi
        exec {fd}>&-
    done
    sleep 1
done
