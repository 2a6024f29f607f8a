#!/usr/bin/env bash
# Draws docs/keystroke_latency.png: the time of one keystroke (a character typed, then
# the arrangement pass) on the real box against the document's size, for word tables of
# 0, 64 and 1024 words, prefiltered pass next to the straightforward one. Needs gnuplot.
#   bench/keystroke_chart.sh [build-dir] [benchmark.json]
# With a JSON file from an earlier run of arrange_bench --benchmark_filter=KeystrokeTable
# the benchmark is not run again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
json=${2:-}
command -v gnuplot >/dev/null || { echo "gnuplot is needed: apt-get install gnuplot-nox" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$json" ]; then
  json=$work/table.json
  "$build/bench/arrange/arrange_bench" --benchmark_filter='KeystrokeTable/' \
    --benchmark_format=json --benchmark_out="$json" >/dev/null
fi
python3 - "$json" "$work" <<'PY'
import json, re, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
rows = {}
for r in runs:
    m = re.match(r"KeystrokeTable/bytes:(\d+)/words:(\d+)/prefiltered:(\d)$", r["name"])
    if not m or r.get("run_type", "iteration") != "iteration":
        continue
    size, words, pre = (int(x) for x in m.groups())
    ms = r["real_time"] * {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[r["time_unit"]]
    rows.setdefault((words, pre), []).append((size / 1024, ms))
for (words, pre), points in rows.items():
    with open(f"{sys.argv[2]}/w{words}_p{pre}.dat", "w") as f:
        for kb, ms in sorted(points):
            f.write(f"{kb} {ms}\n")
PY
gnuplot <<GP
set terminal pngcairo size 900,600 font "Sans,10"
set output "$here/docs/keystroke_latency.png"
set title "One keystroke with the arrangement pass (real box)"
set xlabel "document size (KB of RTF)"
set ylabel "time per keystroke (ms)"
set logscale xy
set grid
set key bottom right
set xrange [8:14000]
set xtics (10, 100, 1024, 10240)
plot "$work/w1024_p1.dat" w lp lw 2 pt 7 lc rgb "#c00000" t "1024 words, prefiltered", \
     "$work/w1024_p0.dat" w lp lw 1 pt 6 dt 2 lc rgb "#c00000" t "1024 words, straightforward", \
     "$work/w64_p1.dat" w lp lw 2 pt 5 lc rgb "#0060a0" t "64 words, prefiltered", \
     "$work/w64_p0.dat" w lp lw 1 pt 4 dt 2 lc rgb "#0060a0" t "64 words, straightforward", \
     "$work/w0_p1.dat" w lp lw 2 pt 9 lc rgb "#208020" t "0 words, prefiltered", \
     "$work/w0_p0.dat" w lp lw 1 pt 8 dt 2 lc rgb "#208020" t "0 words, straightforward", \
     16 w l lc rgb "#808080" dt 3 t "16 ms", 150 w l lc rgb "#404040" dt 3 t "150 ms"
GP
echo "wrote $here/docs/keystroke_latency.png"
