#!/usr/bin/env bash
# CTest's entries for two test programs that hold a suite of one name (a folder's offscreen tests and its
# window tests): each entry keeps its own program's environment, and no two entries share a name.
#   gtest_groups_check.sh <project folder>
set -euo pipefail
root="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A program that lists its tests as GoogleTest does: the suite Shared with the tests given, and one of its own.
program() {
    local name="$1" listing="Shared.\\n"
    shift
    for test in "$@"; do
        listing+="  $test\\n"
    done
    printf '#!/usr/bin/env bash\nprintf "%sOwn%s.\\n  Alone\\n"\n' "$listing" "$name" >"$work/$name"
    chmod +x "$work/$name"
}
# Four tests in groups of two and two tests one by one: both register "Shared 1/2" and "Shared 2/2".
program offscreen_tests One Two Three Four
program window_tests Five Six
groups() {
    cat >"$work/$1_groups.cmake" <<EOF
set(tavrine_target $1)
set(tavrine_exe [==[$work/$1]==])
set(tavrine_launcher "")
set(tavrine_group $2)
set(tavrine_weight 1)
set(tavrine_heavy_suites "")
set(tavrine_suite_seconds "")
set(tavrine_properties [==[ENVIRONMENT]==] [==[QT_QPA_PLATFORM=$3]==])
include([==[$root/tests/support/gtest_groups.cmake]==])
EOF
}
groups offscreen_tests 2 offscreen
groups window_tests 1 xcb
printf 'include("%s")\ninclude("%s")\n' "$work/offscreen_tests_groups.cmake" "$work/window_tests_groups.cmake" \
    >"$work/CTestTestfile.cmake"
listing=$(cd "$work" && ctest -N -V)
failures=0
names=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listing")
if [ -n "$(sort <<<"$names" | uniq -d)" ]; then
    echo "WRONG: entries share a name:"
    sort <<<"$names" | uniq -d
    failures=1
fi
# Each entry's command names one program; its environment is that program's platform alone.
while IFS= read -r number; do
    block=$(awk -v n="$number:" '$1 == n' <<<"$listing")
    want=offscreen
    grep -q "Test command: $work/window_tests" <<<"$block" && want=xcb
    platforms=$(grep -o 'QT_QPA_PLATFORM=[a-z]*' <<<"$block" | sort -u | tr '\n' ' ')
    if [ "$platforms" != "QT_QPA_PLATFORM=$want " ]; then
        echo "WRONG: entry $number runs with ${platforms:-no platform}, not $want"
        failures=1
    fi
done < <(sed -n 's/^ *Test *#\([0-9]*\): .*/\1/p' <<<"$listing")
[ "$failures" -eq 0 ] && echo "ok: $(wc -l <<<"$names") entries, each named once, each with its program's platform"
[ "$failures" -eq 0 ]
