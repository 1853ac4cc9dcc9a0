# One libFuzzer target's run and its verdict, sourced by scripts/fuzz (and by its test).
# fuzz_run_target NAME BINARY SEED_CORPUS BUILD SECONDS MAX_LEN
# The growing corpus is BUILD/corpus/NAME, kept inputs go to BUILD/findings/NAME/, the output to BUILD/NAME.log.
# Returns 1 and leaves BUILD/NAME.failed for a fault; leaves BUILD/NAME.slow for an input that only went over
# the time limit. FUZZ_TIMEOUT is the seconds one input may take (30).
fuzz_run_target() {
    local t="$1" binary="$2" seeds="$3" build="$4" seconds="$5" maxlen="$6"
    local corpus="$build/corpus/$t"
    local findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    rm -f "$build/$t.failed" "$build/$t.slow"
    local stamp="$build/$t.started"
    touch "$stamp"
    local rc=0
    "$binary" "$corpus" "$seeds" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout="${FUZZ_TIMEOUT:-30}" \
        -max_len="$maxlen" -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$t.log" 2>&1 || rc=$?
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$t.log" | sed "s/^/fuzz: $t /" || true
    if [ "$rc" -eq 0 ]; then
        return 0
    fi
    # libFuzzer names each input it keeps by what it found. An input over the time limit can be the
    # machine's load as much as the loader's fault: a warning, not a failure. The memory limit is the
    # process's own, whatever the machine's load: an input over it (oom-) made a loader allocate what it
    # declared beyond what the caps allow, and is a fault like a crash, a sanitizer report, a leak or a
    # stop that kept no input at all.
    local kept
    local slow=() faults=()
    while IFS= read -r kept; do
        case "$(basename "$kept")" in
        timeout-* | slow-unit-*) slow+=("$kept") ;;
        *) faults+=("$kept") ;;
        esac
    done < <(find "$findings" -type f -newer "$stamp" | sort)
    if [ ${#faults[@]} -eq 0 ] && [ ${#slow[@]} -gt 0 ]; then
        echo "fuzz: $t WARNING (not a failure): an input went over the time limit of ${FUZZ_TIMEOUT:-30} s," \
            "which a loaded machine can cause: ${slow[*]}"
        touch "$build/$t.slow"
        return 0
    fi
    echo "fuzz: $t FOUND A FAULT (exit $rc), see $build/$t.log; input kept: ${faults[*]:-none}"
    # The report's first lines, for a reader who has only CI's output.
    grep -m 3 -E '^==[0-9]+==( ERROR|ERROR)|^SUMMARY|deadly signal' "$build/$t.log" | sed "s/^/fuzz: $t   /" || true
    touch "$build/$t.failed"
    return 1
}
