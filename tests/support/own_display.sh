#!/usr/bin/env bash
# Runs a test program on a virtual X display of its own, so that window tests can run side by side without
# sharing focus, pointer or clipboard. Xvfb picks a free display number itself (-displayfd), so parallel
# starts do not race for one.
set -uo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrine-display-XXXXXX")
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/number" >"$dir/log" 2>&1 &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
number=""
read -r -t 60 number <"$dir/number"
if [ -z "$number" ]; then
    echo "own_display: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
