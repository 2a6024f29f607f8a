#!/usr/bin/env bash
# The editor comparison runs end to end on small documents with a full keyword table: our
# editor and each peer that was built give their rows, and every key did what it should in
# each of them (a key that went nowhere would time nothing). Prose and code run at the same
# time, since the harness mostly waits.
#   editor_comparison_smoke.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pids=()
for kind in prose code; do
  mkdir "$out/$kind"
  "$source_dir/bench/editor/compare.sh" --build "$build" --no-build --no-chart --sizes 10K \
    --kinds $kind --words 1024 --samples 1 --out "$out/$kind" \
    --results "$out/$kind/results.jsonl" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
programs=(ours QTextEdit)
[ -x "$build/bench/editor/qscintilla_peer" ] && programs+=(QScintilla)
for kind in prose code; do
  table=$out/$kind/editor-latency.md
  for p in "${programs[@]}"; do
    grep -q "^| $kind 10K | 1024 | $p |" "$table" || { echo "no row for $p on $kind"; cat "$table"; exit 1; }
  done
  if grep -q "What the keys did not do" "$table"; then
    cat "$table"
    exit 1
  fi
done
