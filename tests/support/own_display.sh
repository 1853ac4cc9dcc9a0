#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own, so that window tests can run side by side without
# sharing focus, pointer or clipboard. Xvfb picks a free display number itself (-displayfd), so parallel
# starts do not race for one.
# With "--stacks-after SECONDS" first, a program still running that long has every thread's stack printed
# (gdb), so that a test that hangs until CTest's limit kills it shows where it waits.
set -uo pipefail
stacks_after=""
if [ "${1:-}" = "--stacks-after" ]; then
    stacks_after=$2
    shift 2
fi
# A window test parameterised by a screen ("--gtest_filter=Suite.Test/1600x1000", a name the test's
# instantiation gives it) gets a screen of that size; every other test the usual 1280 x 1024.
screen=1280x1024
for argument in "$@"; do
    if [[ "$argument" =~ ^--gtest_filter=[^:]*/([0-9]+x[0-9]+)$ ]]; then
        screen=${BASH_REMATCH[1]}
    fi
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrine-display-XXXXXX")
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/number" >"$dir/log" 2>&1 &
server=$!
program=""
watchdog=""
cleanup() {
    [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
    [ -n "$program" ] && kill "$program" 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
# CTest ends a test past its time with a signal: the program goes with this script.
trap 'exit 143' TERM INT
number=""
read -r -t 60 number <"$dir/number"
if [ -z "$number" ]; then
    echo "own_display: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
if [ -z "$stacks_after" ]; then
    DISPLAY=":$number" "$@"
    exit $?
fi
DISPLAY=":$number" "$@" &
program=$!
(
    # Its sleep ends with it: a sleep left over would hold CTest's output pipe open.
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$stacks_after" </dev/null >/dev/null 2>&1 &
    sleeper=$!
    wait "$sleeper" || exit 0
    if kill -0 "$program" 2>/dev/null; then
        echo "own_display: still running after ${stacks_after} s, the stacks of its threads:" >&2
        gdb -p "$program" -batch -nx -ex "set pagination off" -ex "thread apply all bt" </dev/null >&2 2>&1
    fi
) &
watchdog=$!
wait "$program"
code=$?
program=""
exit $code
