#!/usr/bin/env bash
# bench/compare with peers that fail: each failed command is named with its exit status,
# every document still gets its row, and the script exits 1. (It used to stop silently at
# the first failure.)
#   compare_reports_failures.sh SOURCE_DIR SCRIVORA_CONVERT
set -uo pipefail
source_dir=$1
convert=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/build/apps/scrivora-convert"
ln -s "$convert" "$tmp/build/apps/scrivora-convert/scrivora-convert"
printf '#!/bin/sh\necho "unrtf: cannot read" >&2\nexit 3\n' >"$tmp/bin/unrtf"
printf '#!/bin/sh\necho "soffice: no display" >&2\nexit 4\n' >"$tmp/bin/soffice"
chmod +x "$tmp/bin/unrtf" "$tmp/bin/soffice"

PATH="$tmp/bin:$PATH" "$source_dir/bench/compare" "$tmp/build" 1 >"$tmp/out" 2>"$tmp/err"
status=$?
fail() { echo "FAILED: $*"; echo "--- stdout"; cat "$tmp/out"; echo "--- stderr"; cat "$tmp/err"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -q 'failed with exit status 3: sh -c .*unrtf' "$tmp/err" || fail "unrtf's failure not named"
grep -q 'unrtf: cannot read' "$tmp/err" || fail "unrtf's error output not shown"
grep -q 'failed with exit status 4: soffice' "$tmp/err" || fail "soffice's failure not named"
rows=$(grep -cE '^(prose|code)-' "$tmp/out")
[ "$rows" -eq 6 ] || fail "$rows rows, expected one for each of the 6 documents"
grep -qE '^prose-100K +[0-9]+ ms +[0-9]+ ms +failed ms +failed ms' "$tmp/out" ||
  fail "our times missing or the peers' not marked failed"
echo "compare reports failures: ok"
