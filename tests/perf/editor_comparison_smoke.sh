#!/usr/bin/env bash
# The editor comparison runs end to end on small documents with a full keyword table: our
# editor and each peer that was built give their rows, and every key did what it should in
# each of them (a key that went nowhere would time nothing).
#   editor_comparison_smoke.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$source_dir/bench/editor/compare.sh" --build "$build" --no-build --no-chart --sizes 10K \
  --words 1024 --samples 2 --out "$out" --results "$out/results.jsonl"
table=$out/editor-latency.md
programs=(ours QTextEdit)
[ -x "$build/bench/editor/qscintilla_peer" ] && programs+=(QScintilla)
for p in "${programs[@]}"; do
  for doc in "prose 10K" "code 10K"; do
    grep -q "^| $doc | 1024 | $p |" "$table" || { echo "no row for $p on $doc"; cat "$table"; exit 1; }
  done
done
if grep -q "What the keys did not do" "$table"; then
  cat "$table"
  exit 1
fi
