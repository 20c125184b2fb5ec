# Shared by the bench/*/run scripts. Source it after `set -euo pipefail`.
#
# Every figure comes from rounds that alternate our side and the peer (A B A B ...), so that a
# change in the machine's load touches both sides alike; a row prints the medians, the spread
# (lowest to highest) and the ratio against its goal. A side that fails stops the bench.
#
# ZK_BENCH_ROUNDS sets the number of rounds (default 5; fewer are refused).

bench_rounds=${ZK_BENCH_ROUNDS:-5}
if [ "$bench_rounds" -lt 5 ]; then
    echo "bench: at least 5 rounds (ZK_BENCH_ROUNDS=$bench_rounds)" >&2
    exit 2
fi
bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ -x /usr/bin/time ] || { echo "bench: GNU time (/usr/bin/time) is missing" >&2; exit 1; }

# bench_workdir: a fresh folder in $bench_work, removed (with the server, if started) on exit.
bench_workdir() {
    bench_work=$(mktemp -d)
    chmod 711 "$bench_work"
    trap bench_cleanup EXIT
}
bench_cleanup() {
    if [ -n "${bench_apache_state:-}" ]; then
        "$bench_repo/tools/apache-dav/stop-apache" "$bench_apache_state" >/dev/null 2>&1 || true
    fi
    rm -rf "$bench_work"
}

# bench_apache ROOT: serves ROOT over WebDAV on a free loopback port; sets bench_url.
bench_apache() {
    local port
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    bench_apache_state="$bench_work/apache-state"
    "$bench_repo/tools/apache-dav/start-apache" --root "$1" --listen "127.0.0.1:$port" \
        --state "$bench_apache_state" >/dev/null
    bench_url="http://127.0.0.1:$port"
}

# bench_measure FILE COMMAND...: runs COMMAND once and appends "wall_s cpu_s peak_kib" to FILE
# (CPU and peak memory of the command and the children it waited for; peak is the largest
# process). The command's output goes to FILE.out; when it fails, that output is shown and the
# bench stops.
bench_measure() {
    local file=$1 start end rc=0
    shift
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$file.time" "$@" >"$file.out" 2>&1 || rc=$?
    end=$(date +%s%N)
    if [ "$rc" -ne 0 ]; then
        echo "bench: failed (exit $rc): $*" >&2
        tail -n 20 "$file.out" >&2
        exit 1
    fi
    # GNU time adds a "Command exited ..." line only on failure; the figures are the last line.
    tail -n 1 "$file.time" | awk -v s="$start" -v e="$end" '{ printf "%.4f %.3f %d\n", (e - s) / 1e9, $1 + $2, $3 }' >>"$file"
}

# bench_add FILE WALL_S [CPU_S PEAK_KIB]: appends a figure a program measured itself.
bench_add() {
    echo "$2 ${3:-0} ${4:-0}" >>"$1"
}

# bench_stat FILE COLUMN: "median min max" of one column (1 wall, 2 CPU, 3 peak KiB).
bench_stat() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '
        { v[NR] = $1 }
        END {
            if (NR == 0) { print "0 0 0"; exit }
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.4f %.4f %.4f\n", m, v[1], v[NR]
        }'
}

# bench_row KIND LABEL OURS PEER PEER_NAME GOAL [BYTES]
#   KIND time:  ratio = our median time / the peer's, goal: at most GOAL
#        rate:  throughput of BYTES; ratio = the peer's median time / ours, goal: at least GOAL
#        peak:  peak memory; goal: our peak at most GOAL MiB (the ratio is shown for reference)
bench_row() {
    local kind=$1 label=$2 ours=$3 peer=$4 peer_name=$5 goal=$6 bytes=${7:-0}
    local ow pw oc pc op pp
    ow=$(bench_stat "$ours" 1)
    pw=$(bench_stat "$peer" 1)
    oc=$(bench_stat "$ours" 2)
    pc=$(bench_stat "$peer" 2)
    op=$(bench_stat "$ours" 3)
    pp=$(bench_stat "$peer" 3)
    awk -v kind="$kind" -v label="$label" -v ow="$ow" -v pw="$pw" -v oc="$oc" -v pc="$pc" -v op="$op" \
        -v pp="$pp" -v name="$peer_name" -v goal="$goal" -v bytes="$bytes" 'BEGIN {
        split(ow, o, " "); split(pw, p, " "); split(oc, ocpu, " "); split(pc, pcpu, " ")
        split(op, om, " "); split(pp, pm, " ")
        cpu = (pcpu[1] > 0) ? sprintf(", CPU %.2fs vs %.2fs", ocpu[1], pcpu[1]) : ""
        if (kind == "time") {
            r = o[1] / p[1]; met = r <= goal
            printf "%-44s ours %8.3fs [%.3f-%.3f]  %s %8.3fs [%.3f-%.3f]  %.2fx%s (goal <= %sx) %s\n",
                label, o[1], o[2], o[3], name, p[1], p[2], p[3], r, cpu, goal, met ? "met" : "MISSED"
        } else if (kind == "rate") {
            mib = bytes / 1048576
            r = p[1] / o[1]; met = r >= goal
            printf "%-44s ours %6.0f MiB/s [%.0f-%.0f]  %s %6.0f MiB/s [%.0f-%.0f]  %.2fx%s (goal >= %sx) %s\n",
                label, mib / o[1], mib / o[3], mib / o[2], name, mib / p[1], mib / p[3], mib / p[2], r, cpu, goal,
                met ? "met" : "MISSED"
        } else {
            met = om[3] / 1024 <= goal
            printf "%-44s ours %6.1f MiB [%.1f-%.1f]  %s %6.1f MiB [%.1f-%.1f]  %.1fx (goal <= %s MiB) %s\n",
                label, om[1] / 1024, om[2] / 1024, om[3] / 1024, name, pm[1] / 1024, pm[2] / 1024, pm[3] / 1024,
                om[1] / pm[1], goal, met ? "met" : "MISSED"
        }
    }'
}

# bench_header TEXT: the bench's title line with the round count.
bench_header() {
    echo "$1 ($bench_rounds rounds, ours and the peer alternating; median [lowest-highest])"
}
