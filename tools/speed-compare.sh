#!/usr/bin/env bash
# tools/speed-compare.sh: bench and perft of a reference build and the current build, run in turn
# in one sitting, with medians, ratios and a check that both count exactly the same nodes.
set -euo pipefail

usage() {
    cat >&2 <<'EOF'
usage: tools/speed-compare.sh [options] REFERENCE [CURRENT]
  REFERENCE  a build directory holding varnel-tool, or a git revision of this repository,
             which is built (Release) into a temporary directory first
  CURRENT    a build directory (default: build/ of this repository)
options:
  -n RUNS    runs of each measurement for each build (default 5)
  -c CPU     pin every run to this processor with taskset (default: no pinning)
  -b DEPTH   bench depth (default: the tool's own)
  -p DEPTH   perft depth from the start position (default 6)
  -k         keep the temporary reference build and print its path
Exit status 0 when every bench signature and perft count agree, 1 when any differs, 2 on misuse.
EOF
    exit 2
}

runs=5
cpu=""
bench_depth=""
perft_depth=6
keep=0
while getopts "n:c:b:p:kh" opt; do
    case "$opt" in
        n) runs=$OPTARG ;;
        c) cpu=$OPTARG ;;
        b) bench_depth=$OPTARG ;;
        p) perft_depth=$OPTARG ;;
        k) keep=1 ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$perft_depth" =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$bench_depth" ] || [[ "$bench_depth" =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$cpu" ] || [[ "$cpu" =~ ^[0-9]+$ ]] || usage

repo=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
current=${2:-$repo/build}

temp=""
cleanup() {
    if [ -n "$temp" ] && [ "$keep" -eq 0 ]; then rm -rf "$temp"; fi
}
trap cleanup EXIT

# A directory holding a tool is used as it is; anything else must name a revision to build.
if [ -x "$reference/varnel-tool" ]; then
    ref_tool=$(cd "$reference" && pwd)/varnel-tool
else
    if ! git -C "$repo" rev-parse --verify --quiet "$reference^{commit}" >/dev/null; then
        echo "speed-compare: '$reference' is neither a build directory nor a revision" >&2
        exit 2
    fi
    temp=$(mktemp -d "${TMPDIR:-/tmp}/varnel-ref.XXXXXX")
    echo "building $reference into $temp" >&2
    mkdir "$temp/src"
    git -C "$repo" archive "$reference" | tar -x -C "$temp/src"
    cmake -S "$temp/src" -B "$temp/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$temp/build" --target varnel-tool -j "${JOBS:-6}" >/dev/null
    ref_tool=$temp/build/varnel-tool
    [ "$keep" -eq 0 ] || echo "reference build kept in $temp/build" >&2
fi
if [ ! -x "$current/varnel-tool" ]; then
    echo "speed-compare: no varnel-tool in '$current'" >&2
    exit 2
fi
cur_tool=$(cd "$current" && pwd)/varnel-tool

pin=()
if [ -n "$cpu" ]; then
    command -v taskset >/dev/null || { echo "speed-compare: -c needs taskset" >&2; exit 2; }
    pin=(taskset -c "$cpu")
fi

out=$(mktemp "${TMPDIR:-/tmp}/varnel-speed.XXXXXX")
times=$(mktemp "${TMPDIR:-/tmp}/varnel-times.XXXXXX")
trap 'rm -f "$out" "$times"; cleanup' EXIT

mismatch=0
declare -A sig=() perft=() figures=()

# Runs the tool with its output in $out and prints "wall-seconds cpu-seconds". The processor
# time (user + system) hardly grows when other work shares the processor; the wall time does.
timed_run() {  # tool, arguments...
    local tool=$1
    shift
    local TIMEFORMAT='%3R %3U %3S'
    if ! { time "${pin[@]}" "$tool" "$@" >"$out" 2>/dev/null; } 2>"$times"; then
        echo "speed-compare: $tool $* failed" >&2
        exit 1
    fi
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$times"
}

# Keeps the first answer of a build and reports any later answer that differs from it.
remember() {  # array name, build, value
    local -n table=$1
    if [ -n "${table[$2]:-}" ] && [ "${table[$2]}" != "$3" ]; then
        echo "MISMATCH: $1 of the $2 build changed between runs"
        mismatch=1
    fi
    table[$2]=$3
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "reference: $ref_tool"
echo "current:   $cur_tool"
echo "runs $runs, ${cpu:+pinned to cpu $cpu, }$(nproc) processors, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

bench_args=(bench)
[ -z "$bench_depth" ] || bench_args+=("$bench_depth")

# Alternate which build goes first, so that a drift in machine load weighs on both alike.
for ((i = 1; i <= runs; i++)); do
    if ((i % 2)); then order=(reference current); else order=(current reference); fi
    for build in "${order[@]}"; do
        if [ "$build" = reference ]; then tool=$ref_tool; else tool=$cur_tool; fi
        read -r wall cpu_s <<<"$(timed_run "$tool" "${bench_args[@]}")"
        nodes=$(awk '$1 == "Bench:" { print $2 }' "$out")
        nps=$(awk '$1 == "nps" { print $2 }' "$out")
        if [ -z "$nodes" ] || [ -z "$nps" ]; then
            echo "speed-compare: $tool printed no bench signature" >&2
            exit 1
        fi
        remember sig "$build" "$nodes"
        # The tool's own figure leaves out its set-up; the processor-time figure includes it.
        nps_cpu=$(awk -v n="$nodes" -v t="$cpu_s" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
        figures[$build,bench_wall]+=" $nps"
        figures[$build,bench_cpu]+=" $nps_cpu"
        echo "run $i $build bench: $nps nps (wall), $nps_cpu nps (processor time), signature $nodes"
    done
    for build in "${order[@]}"; do
        if [ "$build" = reference ]; then tool=$ref_tool; else tool=$cur_tool; fi
        read -r wall cpu_s <<<"$(timed_run "$tool" perft "$perft_depth")"
        leaves=$(awk '$1 == "nodes" { print $2 }' "$out")
        if [ -z "$leaves" ]; then
            echo "speed-compare: $tool printed no perft count" >&2
            exit 1
        fi
        remember perft "$build" "$(cat "$out")"
        lps_wall=$(awk -v n="$leaves" -v t="$wall" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
        lps_cpu=$(awk -v n="$leaves" -v t="$cpu_s" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')
        figures[$build,perft_wall]+=" $lps_wall"
        figures[$build,perft_cpu]+=" $lps_cpu"
        echo "run $i $build perft $perft_depth: $lps_wall leaves/s (wall), $lps_cpu leaves/s (processor time)"
    done
done

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %14s %14s %8s\n' median reference current ratio
for row in "bench_wall:bench nps (wall)" "bench_cpu:bench nps (processor)" \
           "perft_wall:perft leaves/s (wall)" "perft_cpu:perft leaves/s (processor)"; do
    key=${row%%:*}
    # shellcheck disable=SC2086  # the figures are a blank-separated list
    a=$(median ${figures[reference,$key]})
    # shellcheck disable=SC2086
    b=$(median ${figures[current,$key]})
    awk -v name="${row#*:}" -v a="$a" -v b="$b" \
        'BEGIN { printf "%-30s %14.0f %14.0f %8.3f\n", name, a, b, (a > 0 ? b / a : 0) }'
done

ref_sig=${sig[reference]}
cur_sig=${sig[current]}
ref_perft=${perft[reference]}
cur_perft=${perft[current]}
if [ "$ref_sig" != "$cur_sig" ]; then
    echo "MISMATCH: bench signature $ref_sig (reference) against $cur_sig (current)"
    mismatch=1
fi
if [ "$ref_perft" != "$cur_perft" ]; then
    echo "MISMATCH: perft $perft_depth counts differ:"
    diff <(echo "$ref_perft") <(echo "$cur_perft") | sed 's/^/  /' || true
    mismatch=1
fi
if [ "$mismatch" -eq 0 ]; then
    echo "identical: bench signature $cur_sig, perft $perft_depth $(echo "$cur_perft" | awk '$1 == "nodes" { print $2 }') leaves"
fi
exit "$mismatch"
