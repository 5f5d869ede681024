#!/usr/bin/env bash
# tools/speed-compare.sh: bench and perft of a reference build and the current build, measured
# in one sitting, with medians, ratios and a check that both count exactly the same nodes.
set -euo pipefail

usage() {
    cat >&2 <<'EOF'
usage: tools/speed-compare.sh [options] REFERENCE [CURRENT]
  REFERENCE  a build directory holding varnel-tool, or a git revision of this repository,
             which is built (Release) into a temporary directory first
  CURRENT    a build directory (default: build/ of this repository)
             A Windows build directory (varnel-tool.exe beside its wine-run script) runs
             under Wine; its start-up then counts in the perft figures, so give it a deeper
             perft (-p 7).
options:
  -n ROUNDS  rounds; each runs bench and perft once for each build (default 5)
  -c CPU     pin every run to this processor with taskset; the builds take turns, and
             which one goes first alternates from round to round
  -c A,B     run the two builds of a round at the same time, one on processor A and one
             on B, swapping processors every round: both then meet the same machine load
  -b DEPTH   bench depth (default: the tool's own)
  -p DEPTH   perft depth from the start position (default 6)
  -k         keep the temporary reference build and print its path
Exit status 0 when every bench signature and perft count agree, 1 when any differs or a run
fails, 2 on misuse.
EOF
    exit 2
}

rounds=5
cpus=""
bench_depth=""
perft_depth=6
keep=0
while getopts "n:c:b:p:kh" opt; do
    case "$opt" in
        n) rounds=$OPTARG ;;
        c) cpus=$OPTARG ;;
        b) bench_depth=$OPTARG ;;
        p) perft_depth=$OPTARG ;;
        k) keep=1 ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$perft_depth" =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$bench_depth" ] || [[ "$bench_depth" =~ ^[1-9][0-9]*$ ]] || usage
[ -z "$cpus" ] || [[ "$cpus" =~ ^[0-9]+(,[0-9]+)?$ ]] || usage

repo=$(cd "$(dirname "$0")/.." && pwd)
reference=$1
current=${2:-$repo/build}

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-speed.XXXXXX")
ref_temp=""
cleanup() {
    rm -rf "$work"
    if [ -n "$ref_temp" ] && [ "$keep" -eq 0 ]; then rm -rf "$ref_temp"; fi
}
trap cleanup EXIT

# The tool of a build directory: varnel-tool itself, or for a Windows build a wrapper that runs
# varnel-tool.exe through the build's wine-run script and drops the carriage returns of its lines.
build_tool() {  # directory, name for the wrapper -> prints the command to run, or nothing
    local dir
    dir=$(cd "$1" && pwd)
    if [ -x "$dir/varnel-tool" ]; then
        echo "$dir/varnel-tool"
    elif [ -f "$dir/varnel-tool.exe" ] && [ -x "$dir/wine-run" ]; then
        # Through a file, not a pipe: the Wine server that the run leaves behind keeps its
        # output open, and a pipe would not end before it does.
        cat >"$work/$2-tool" <<EOF
#!/usr/bin/env bash
"$dir/wine-run" "$dir/varnel-tool.exe" "\$@" >"$work/$2-raw"
status=\$?
tr -d '\\r' <"$work/$2-raw"
exit \$status
EOF
        chmod +x "$work/$2-tool"
        echo "$work/$2-tool"
    fi
}

# A directory holding a tool is used as it is; anything else must name a revision to build.
ref_tool=""
[ ! -d "$reference" ] || ref_tool=$(build_tool "$reference" reference)
if [ -z "$ref_tool" ]; then
    if ! git -C "$repo" rev-parse --verify --quiet "$reference^{commit}" >/dev/null; then
        echo "speed-compare: '$reference' is neither a build directory nor a revision" >&2
        exit 2
    fi
    ref_temp=$(mktemp -d "${TMPDIR:-/tmp}/varnel-ref.XXXXXX")
    echo "building $reference into $ref_temp" >&2
    mkdir "$ref_temp/src"
    git -C "$repo" archive "$reference" | tar -x -C "$ref_temp/src"
    cmake -S "$ref_temp/src" -B "$ref_temp/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$ref_temp/build" --target varnel-tool -j "${JOBS:-6}" >/dev/null
    ref_tool=$ref_temp/build/varnel-tool
    [ "$keep" -eq 0 ] || echo "reference build kept in $ref_temp/build" >&2
fi
cur_tool=""
[ ! -d "$current" ] || cur_tool=$(build_tool "$current" current)
if [ -z "$cur_tool" ]; then
    echo "speed-compare: no varnel-tool in '$current'" >&2
    exit 2
fi

cpu_a=${cpus%%,*}
cpu_b=""
[[ "$cpus" != *,* ]] || cpu_b=${cpus#*,}
if [ -n "$cpus" ] && ! command -v taskset >/dev/null; then
    echo "speed-compare: -c needs taskset" >&2
    exit 2
fi

declare -A tool=([reference]=$ref_tool [current]=$cur_tool)
declare -A answer=() figures=()
mismatch=0

# Starts one run in the background: output in $work/BUILD.out, "wall user system" seconds in
# $work/BUILD.time, exit status in $work/BUILD.status. The processor time hardly grows when
# other work takes turns on the processor; the wall time does.
start_run() {  # build, processor or "", tool arguments...
    local build=$1 cpu=$2
    shift 2
    local pin=()
    [ -z "$cpu" ] || pin=(taskset -c "$cpu")
    (
        TIMEFORMAT='%3R %3U %3S'
        status=0
        { time "${pin[@]}" "${tool[$build]}" "$@" >"$work/$build.out" 2>"$work/$build.err"; } 2>"$work/$build.time" ||
            status=$?
        echo "$status" >"$work/$build.status"
    ) &
}

check_run() {  # build, what -> fails the script when the run did not end well
    if [ "$(cat "$work/$1.status")" != 0 ]; then
        echo "speed-compare: the $1 build failed on $2:" >&2
        cat "$work/$1.err" >&2
        exit 1
    fi
}

# Keeps the first answer of a build and reports any later answer that differs from it.
remember() {  # build, what, text
    local key="$1,$2"
    if [ -n "${answer[$key]:-}" ] && [ "${answer[$key]}" != "$3" ]; then
        echo "MISMATCH: the $2 of the $1 build changed between rounds"
        mismatch=1
    fi
    answer[$key]=$3
}

rate() {  # count, seconds
    awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }'
}

# Runs one measurement of both builds for a round, in the round's arrangement.
measure() {  # round, arguments...
    local round=$1
    shift
    local first=reference second=current
    if ((round % 2 == 0)); then first=current second=reference; fi
    if [ -n "$cpu_b" ]; then
        start_run "$first" "$cpu_a" "$@"
        start_run "$second" "$cpu_b" "$@"
        wait
    else
        start_run "$first" "$cpu_a" "$@"
        wait
        start_run "$second" "$cpu_a" "$@"
        wait
    fi
    check_run reference "$1"
    check_run current "$1"
}

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_args=(bench)
[ -z "$bench_depth" ] || bench_args+=("$bench_depth")
mode="one after the other, unpinned"
[ -z "$cpu_a" ] || mode="one after the other on processor $cpu_a"
[ -z "$cpu_b" ] || mode="side by side on processors $cpu_a and $cpu_b"

# What was measured: the tool, or for a Windows build its .exe.
shown() { [[ "$1" != "$work"/* ]] && echo "$1" || echo "$2/varnel-tool.exe (under Wine)"; }
echo "reference: $(shown "$ref_tool" "$reference")"
echo "current:   $(shown "$cur_tool" "$current")"
echo "$rounds rounds, $mode; $(nproc) processors, load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

for ((round = 1; round <= rounds; round++)); do
    measure "$round" "${bench_args[@]}"
    for build in reference current; do
        nodes=$(awk '$1 == "Bench:" { print $2 }' "$work/$build.out")
        nps=$(awk '$1 == "nps" { print $2 }' "$work/$build.out")
        if [ -z "$nodes" ] || [ -z "$nps" ]; then
            echo "speed-compare: the $build build printed no bench signature" >&2
            exit 1
        fi
        remember "$build" "bench signature" "$nodes"
        # The tool's own figure leaves its set-up out; the processor-time figure takes it in.
        read -r _ user system <"$work/$build.time"
        nps_cpu=$(rate "$nodes" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
        figures[$build,bench_wall]+=" $nps"
        figures[$build,bench_cpu]+=" $nps_cpu"
        echo "round $round $build bench: $nps nps (wall), $nps_cpu nps (processor time), signature $nodes"
    done

    measure "$round" perft "$perft_depth"
    for build in reference current; do
        leaves=$(awk '$1 == "nodes" { print $2 }' "$work/$build.out")
        if [ -z "$leaves" ]; then
            echo "speed-compare: the $build build printed no perft count" >&2
            exit 1
        fi
        remember "$build" "perft counts" "$(cat "$work/$build.out")"
        read -r wall user system <"$work/$build.time"
        lps_wall=$(rate "$leaves" "$wall")
        lps_cpu=$(rate "$leaves" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
        figures[$build,perft_wall]+=" $lps_wall"
        figures[$build,perft_cpu]+=" $lps_cpu"
        echo "round $round $build perft $perft_depth: $lps_wall leaves/s (wall), $lps_cpu leaves/s (processor time)"
    done
    for key in bench_wall bench_cpu perft_wall perft_cpu; do
        a=${figures[reference,$key]##* }
        b=${figures[current,$key]##* }
        figures[ratio,$key]+=" $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (a > 0 ? b / a : 0) }')"
    done
done

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
# Two ratios: of the medians, and the median of each round's own ratio, which shrugs off a
# slow round that slowed both builds alike.
printf '%-28s %12s %12s %8s %12s\n' median reference current ratio "round ratio"
for row in "bench_wall:bench nps (wall)" "bench_cpu:bench nps (processor)" \
           "perft_wall:perft leaves/s (wall)" "perft_cpu:perft leaves/s (proc.)"; do
    key=${row%%:*}
    # The figures are blank-separated lists: split them into arguments.
    # shellcheck disable=SC2086
    a=$(median ${figures[reference,$key]})
    # shellcheck disable=SC2086
    b=$(median ${figures[current,$key]})
    # shellcheck disable=SC2086
    r=$(median ${figures[ratio,$key]})
    awk -v name="${row#*:}" -v a="$a" -v b="$b" -v r="$r" \
        'BEGIN { printf "%-28s %12.0f %12.0f %8.3f %12.3f\n", name, a, b, (a > 0 ? b / a : 0), r }'
done

ref_sig=${answer[reference,bench signature]}
cur_sig=${answer[current,bench signature]}
ref_perft=${answer[reference,perft counts]}
cur_perft=${answer[current,perft counts]}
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
