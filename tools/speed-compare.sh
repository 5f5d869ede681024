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
trap 'rm -f "$out"; cleanup' EXIT

mismatch=0
ref_sig=""
cur_sig=""
ref_perft=""
cur_perft=""
declare -a ref_nps=() cur_nps=() ref_lps=() cur_lps=()

# Remembers the first answer of a side and reports any later answer that differs from it.
same_as() {  # name, remembered value, new value
    if [ -n "$2" ] && [ "$2" != "$3" ]; then
        echo "MISMATCH: $1 changed between runs of the same build" >&2
        mismatch=1
    fi
}

bench_once() {  # tool -> prints "nps signature"
    local args=(bench)
    [ -z "$bench_depth" ] || args+=("$bench_depth")
    if ! "${pin[@]}" "$1" "${args[@]}" >"$out"; then
        echo "speed-compare: $1 bench failed" >&2
        exit 1
    fi
    local nps sig
    nps=$(awk '$1 == "nps" { print $2 }' "$out")
    sig=$(awk '$1 == "Bench:" { print $2 }' "$out")
    if [ -z "$nps" ] || [ -z "$sig" ]; then
        echo "speed-compare: $1 bench printed no nps or signature" >&2
        exit 1
    fi
    echo "$nps $sig"
}

perft_once() {  # tool -> prints "leaves/s", leaves the per-move counts in $out
    local start end
    start=$(date +%s%N)
    if ! "${pin[@]}" "$1" perft "$perft_depth" >"$out"; then
        echo "speed-compare: $1 perft failed" >&2
        exit 1
    fi
    end=$(date +%s%N)
    local leaves
    leaves=$(awk '$1 == "nodes" { print $2 }' "$out")
    if [ -z "$leaves" ]; then
        echo "speed-compare: $1 perft printed no node count" >&2
        exit 1
    fi
    awk -v n="$leaves" -v ns=$((end - start)) 'BEGIN { printf "%.0f\n", (ns > 0 ? n * 1e9 / ns : 0) }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "reference: $ref_tool"
echo "current:   $cur_tool"
echo "runs $runs, ${cpu:+pinned to cpu $cpu, }$(nproc) processors, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# Alternate which build goes first, so that a drift in machine load weighs on both alike.
for ((i = 1; i <= runs; i++)); do
    if ((i % 2)); then order=(ref cur); else order=(cur ref); fi
    for side in "${order[@]}"; do
        if [ "$side" = ref ]; then tool=$ref_tool; else tool=$cur_tool; fi
        result=$(bench_once "$tool")
        nps=${result% *}
        sig=${result#* }
        if [ "$side" = ref ]; then
            same_as "reference bench signature" "$ref_sig" "$sig"; ref_sig=$sig; ref_nps+=("$nps")
        else
            same_as "current bench signature" "$cur_sig" "$sig"; cur_sig=$sig; cur_nps+=("$nps")
        fi
        echo "run $i $side bench nps $nps signature $sig"
    done
    for side in "${order[@]}"; do
        if [ "$side" = ref ]; then tool=$ref_tool; else tool=$cur_tool; fi
        lps=$(perft_once "$tool")
        counts=$(cat "$out")
        if [ "$side" = ref ]; then
            same_as "reference perft counts" "$ref_perft" "$counts"; ref_perft=$counts; ref_lps+=("$lps")
        else
            same_as "current perft counts" "$cur_perft" "$counts"; cur_perft=$counts; cur_lps+=("$lps")
        fi
        echo "run $i $side perft $perft_depth leaves/s $lps"
    done
done

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
m_ref_nps=$(median "${ref_nps[@]}")
m_cur_nps=$(median "${cur_nps[@]}")
m_ref_lps=$(median "${ref_lps[@]}")
m_cur_lps=$(median "${cur_lps[@]}")
awk -v a="$m_ref_nps" -v b="$m_cur_nps" -v c="$m_ref_lps" -v d="$m_cur_lps" 'BEGIN {
    printf "%-16s %14s %14s %8s\n", "median", "reference", "current", "ratio"
    printf "%-16s %14.0f %14.0f %8.3f\n", "bench nps", a, b, (a > 0 ? b / a : 0)
    printf "%-16s %14.0f %14.0f %8.3f\n", "perft leaves/s", c, d, (c > 0 ? d / c : 0)
}'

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
