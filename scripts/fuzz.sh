#!/usr/bin/env bash
# Runs the fuzzers with their corpora.
#
#   scripts/fuzz.sh [TARGET] [MINUTES]   run one target (name with or without "fuzz_"), or all
#                                        of them one after another, MINUTES each (default 5)
#   scripts/fuzz.sh --seeds              rewrite the hand-made seeds (tests/fuzz/corpus/*/seed_*)
#   scripts/fuzz.sh --minimise TARGET    shrink TARGET's corpus in the repo to the inputs that
#                                        add coverage (what the runs found included)
#
# The fuzzers are built with clang into build-fuzz/ (or $GRELL_FUZZ_BUILD_DIR). New inputs go
# to the build's corpus folder; the repo's corpus is only read. FUZZ_RUNS=N stops a run after N
# executions instead (MINUTES 0: no time limit). FUZZ_WORKERS=N runs N processes of the target
# side by side on the one corpus (each takes its share of FUZZ_RUNS; the total executions and
# the last coverage are printed at the end, the logs kept in build-fuzz/logs/). Crashes are
# written to build-fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRELL_FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz_src="$root/tests/fuzz"
jobs=${GRELL_JOBS:-4}

configure_and_build() {
    if [ ! -f "$build/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DGRELL_FUZZ=ON \
            -DGRELL_GUI=OFF -DGRELL_BENCH=OFF >/dev/null
    fi
    cmake --build "$build" --parallel "$jobs" --target "$@"
}

all_targets() {
    (cd "$fuzz_src" && ls fuzz_*.cpp | sed 's/\.cpp$//')
}

# The targets that build whole scenes reach so many features that libFuzzer's entropic
# weighting of them takes most of the time (three times the executions without it).
entropic_for() {
    case "$1" in
        fuzz_region_scene | fuzz_scene_terrain | fuzz_export_3ds | fuzz_export_gltf) echo 0 ;;
        *) echo 1 ;;
    esac
}

# Inputs of the targets that build whole scenes stay small enough to run many of them.
max_len_for() {
    case "$1" in
        fuzz_region_scene | fuzz_scene_terrain | fuzz_export_3ds | fuzz_export_gltf) echo 1200 ;;
        fuzz_model_graph) echo 2048 ;;
        *) echo 0 ;;
    esac
}

run_target() {
    local name=$1 minutes=$2
    local corpus=${name#fuzz_}
    local work="$build/tests/fuzz/corpus_$corpus"
    local artifacts="$build/artifacts"
    mkdir -p "$work" "$artifacts"
    local workers=${FUZZ_WORKERS:-1}
    local args=(-close_fd_mask=1 -rss_limit_mb=2048 -print_final_stats=1
        "-entropic=$(entropic_for "$name")" "-artifact_prefix=$artifacts/$name-")
    [ "$minutes" != 0 ] && args+=("-max_total_time=$((minutes * 60))")
    [ -n "${FUZZ_RUNS:-}" ] && args+=("-runs=$(((FUZZ_RUNS + workers - 1) / workers))")
    local max_len
    max_len=$(max_len_for "$name")
    [ "$max_len" != 0 ] && args+=("-max_len=$max_len")
    local seeds=()
    [ -d "$fuzz_src/corpus/$corpus" ] && seeds+=("$fuzz_src/corpus/$corpus")
    echo "== $name (${minutes} min${FUZZ_RUNS:+, $FUZZ_RUNS runs}${FUZZ_WORKERS:+, $workers workers})"
    if [ "$workers" = 1 ]; then
        "$build/tests/fuzz/$name" "${args[@]}" "$work" "${seeds[@]}"
        return
    fi
    local logs="$build/logs"
    mkdir -p "$logs"
    local pids=() status=0 w
    for ((w = 0; w < workers; w++)); do
        "$build/tests/fuzz/$name" "${args[@]}" "-seed=$((RANDOM * 32768 + RANDOM + w))" \
            "$work" "${seeds[@]}" >"$logs/$name.$w.log" 2>&1 &
        pids+=($!)
    done
    for w in "${pids[@]}"; do
        wait "$w" || status=1
    done
    local total
    total=$(cat "$logs/$name".*.log | sed -n 's/^stat::number_of_executed_units: //p' |
        awk '{ s += $1 } END { print s + 0 }')
    echo "$name: $total executions in all; last coverage of each worker:"
    for ((w = 0; w < workers; w++)); do
        grep -E '^#[0-9]+' "$logs/$name.$w.log" | tail -1
    done
    [ "$status" = 0 ] || echo "$name: a worker stopped with a failure (see $logs/$name.*.log)"
    return "$status"
}

case "${1:-}" in
    --seeds)
        configure_and_build fuzz_seed_writer
        "$build/tests/fuzz/fuzz_seed_writer" "$fuzz_src/corpus"
        ;;
    --minimise)
        name=fuzz_${2#fuzz_}
        corpus=${name#fuzz_}
        configure_and_build "$name"
        fresh=$(mktemp -d)
        trap 'rm -rf "$fresh"' EXIT
        mkdir -p "$build/tests/fuzz/corpus_$corpus" "$fuzz_src/corpus/$corpus"
        max_len=$(max_len_for "$name")
        extra=()
        [ "$max_len" != 0 ] && extra+=("-max_len=$max_len")
        "$build/tests/fuzz/$name" -merge=1 -close_fd_mask=1 "${extra[@]}" "$fresh" \
            "$fuzz_src/corpus/$corpus" "$build/tests/fuzz/corpus_$corpus"
        # The hand-made seeds stay (they document the format); the rest is what merge kept.
        find "$fuzz_src/corpus/$corpus" -type f ! -name 'seed_*' -delete
        for f in "$fresh"/*; do
            [ -e "$f" ] || continue
            cmp -s "$f" "$fuzz_src/corpus/$corpus/seed_"* 2>/dev/null && continue
            cp "$f" "$fuzz_src/corpus/$corpus/"
        done
        echo "$corpus: $(ls "$fuzz_src/corpus/$corpus" | wc -l) inputs"
        ;;
    *)
        minutes=${2:-5}
        if [ -n "${1:-}" ]; then
            targets=("fuzz_${1#fuzz_}")
        else
            mapfile -t targets < <(all_targets)
        fi
        configure_and_build "${targets[@]}"
        for t in "${targets[@]}"; do
            run_target "$t" "$minutes"
        done
        ;;
esac
