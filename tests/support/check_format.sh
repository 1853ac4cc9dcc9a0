#!/usr/bin/env bash
# The project's C++ sources (src, tests, bench, fuzz) against its .clang-format, with the clang-format that
# scripts/install-test-deps installs (another version formats some constructs differently). A file that
# differs fails the check, with the places clang-format would change.
#   check_format.sh <project folder>               check the tree
#   check_format.sh --self-test <project folder>   the check on a small tree with one misformatted file
set -euo pipefail
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "check_format: clang-format-14 is missing (scripts/install-test-deps installs it)"
    exit 1
fi

check() {
    (cd "$1" && find src tests bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | sort -z |
        xargs -0 -r -n 50 "$format" --dry-run -Werror)
}

if [ "${1:-}" = "--self-test" ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    cp "$2/.clang-format" "$tree/"
    mkdir -p "$tree/src" "$tree/tests"
    printf '#include "b.h"\n#include "a.h"\n\nint f()\n{\n    return 1;\n}\n' >"$tree/src/unsorted.cpp"
    printf 'int  g( ) {return 2;}\n' >"$tree/tests/spaced.cpp"
    printf '#include "a.h"\n#include "b.h"\n\nint f()\n{\n    return 1;\n}\n' >"$tree/src/kept.cpp"
    if output=$(check "$tree" 2>&1); then
        echo "check_format: the self-test's misformatted files passed"
        exit 1
    fi
    for name in src/unsorted.cpp tests/spaced.cpp; do
        if ! grep -q "$name:" <<<"$output"; then
            echo "check_format: the self-test's $name was not named:"
            echo "$output"
            exit 1
        fi
    done
    if grep -q "kept.cpp" <<<"$output"; then
        echo "check_format: the self-test's well-formatted file was named:"
        echo "$output"
        exit 1
    fi
    echo "check_format: the misformatted files are named, the formatted one passes"
    exit 0
fi

check "$1"
echo "check_format: every source follows .clang-format"
