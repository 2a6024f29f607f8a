#!/usr/bin/env bash
# Our editor against the programs a user would pick instead, side by side in one run on the
# same text: the control on its Qt view (editor_bench, the RTF document), a QTextEdit with a
# QSyntaxHighlighter (qtextedit_peer) and QScintilla (qscintilla_peer), both on the RTF's
# text, offscreen, with no keywords and with keyword tables. Writes the results (JSON, one
# line a run), a markdown table with the ratios ours / peer, and a chart of latency against
# document size (gnuplot, installed when missing and we are root).
#
#   bench/editor/compare.sh [options]
#     --build DIR     build folder (default: build)
#     --out DIR       where the table and the chart go (default: docs)
#     --name NAME     file names of the table and chart (default: editor-latency)
#     --sizes LIST    document sizes (default: "100K 1M 10M")
#     --kinds LIST    documents: prose, code (default: "prose code"); prose-bare and
#                     code-bare are the same without the \info and \*\generator groups
#                     (which the box keeps beside its text), for our editor only
#     --words LIST    keyword tables: 0, cpp (the C++ word list), 1024 (the C++ words and
#                     generated ones up to 1024, which do not occur) (default: "0 cpp 1024");
#                     cpp-off and 1024-off: the same with the arrangement switches off
#                     (the control's default; scrivpad turns them on), our editor only
#     --samples N     samples of each action (default: 15)
#     --no-build      use the programs as built
#     --no-chart      table only
#     --results FILE  write (or with --report-only read) the JSON lines here
#     --append        add to the results instead of starting them afresh
#     --report-only   make the table and chart from --results without running anything
#     --before FILE   results of an earlier build: the table adds ours before and now
#
# A program that fails is named with its exit status, its row is left out, and the script
# exits 1 at the end. Without the QScintilla library the build has no qscintilla_peer and
# its rows are left out with a note.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$here/build
out=$here/docs
name=editor-latency
sizes="100K 1M 10M"
kinds="prose code"
word_sets="0 cpp 1024"
samples=15
do_build=1
chart=1
results=
report_only=0
append=0
before=()
while (($#)); do
  case $1 in
    --build) build=$2; shift ;;
    --out) out=$2; shift ;;
    --name) name=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    --kinds) kinds=$2; shift ;;
    --words) word_sets=$2; shift ;;
    --samples) samples=$2; shift ;;
    --no-build) do_build=0 ;;
    --no-chart) chart=0 ;;
    --results) results=$2; shift ;;
    --report-only) report_only=1 ;;
    --append) append=1 ;;
    --before) before=("$2"); shift ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
build=$(cd "$build" 2>/dev/null && pwd) || { echo "compare.sh: no build folder $build" >&2; exit 2; }
mkdir -p "$out"
results=${results:-$build/$name.jsonl}
bin=$build/bench/editor
export QT_QPA_PLATFORM=offscreen

as_root_install() {
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
      --no-install-recommends "$@" >/dev/null
  else
    echo "compare.sh: run: sudo apt-get install -y $*" >&2
    return 1
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
if ((!report_only)); then
  # The QScintilla peer needs the library at configure time: install it, configure again.
  if ((do_build)); then
    if ! dpkg-query -W -f='${Status}' libqscintilla2-qt6-dev 2>/dev/null | grep -q 'ok installed'; then
      as_root_install libqscintilla2-qt6-dev && cmake "$build" >/dev/null
    fi
    cmake --build "$build" --target editor_bench qtextedit_peer scrivora-convert ||
      { echo "compare.sh: the build failed" >&2; exit 1; }
    cmake --build "$build" --target qscintilla_peer >/dev/null 2>&1 || true
  fi
  programs=(editor_bench qtextedit_peer qscintilla_peer)
  for p in "${programs[@]}"; do
    [ -x "$bin/$p" ] || echo "compare.sh: $bin/$p is not built; its rows are left out" >&2
  done

  # shellcheck disable=SC2086
  python3 "$here/bench/gen_documents.py" "$work/docs" $sizes >/dev/null ||
    { echo "compare.sh: generating the documents failed" >&2; exit 1; }
  # The keyword tables: the C++ word list as scrivpad ships it, and the same words with
  # generated ones that never occur, up to the control's 1024.
  grep -v '^;' "$here/apps/scrivpad/wordlists/cpp.txt" | awk 'NF { print $1 }' >"$work/words-cpp"
  python3 - "$work/words-cpp" "$work/words-1024" <<'PY'
import sys
words = open(sys.argv[1]).read().split()
i = 0
while len(words) < 1024:
    n, s = i, ""
    while True:
        s += chr(97 + n % 26)
        n //= 26
        if not n:
            break
    words.append("kw" + s + "q")
    i += 1
open(sys.argv[2], "w").write("\n".join(words) + "\n")
PY
  ((append)) || : >"$results"
  for size in $sizes; do
    for kind in $kinds; do
      rtf=$work/docs/$kind-$size.rtf
      if [[ $kind == *-bare ]]; then
        sed -e 's/{\\\*\\generator [^}]*}//' -e 's/{\\info{[^}]*}{[^}]*}}//' \
          "$work/docs/${kind%-bare}-$size.rtf" >"$rtf"
      fi
      # The peers get the RTF's text, as our converter reads it, with plain line ends.
      if ! "$build/apps/scrivora-convert/scrivora-convert" "$rtf" - | tr -d '\r' >"$work/$kind-$size.txt"; then
        echo "compare.sh: converting $rtf failed" >&2
        failures=$((failures + 1))
        continue
      fi
      font="Times New Roman,12"
      [[ $kind == code* ]] && font="Courier New,10"
      for words in $word_sets; do
        word_args=()
        [ "$words" != 0 ] && word_args=(--words "$work/words-${words%-off}")
        [[ $words == *-off ]] && word_args+=(--switches off)
        for p in "${programs[@]}"; do
          [ -x "$bin/$p" ] || continue
          # The peers read the same text whatever the RTF keeps and have no switches.
          [[ $p != editor_bench && ( $kind == *-bare || $words == *-off ) ]] && continue
          document=$work/$kind-$size.txt
          [ "$p" = editor_bench ] && document=$rtf
          echo "compare.sh: $p $kind-$size, words $words" >&2
          if ! line=$("$bin/$p" "$document" "${word_args[@]}" --font "$font" --samples "$samples" \
              2>"$work/stderr"); then
            echo "compare.sh: $p on $kind-$size (words $words) failed: $(grep -v XDG_RUNTIME "$work/stderr" | head -3)" >&2
            failures=$((failures + 1))
            continue
          fi
          printf '%s\n' "$line" | sed "s/^{/{\"set\":\"$words\",\"size\":\"$size\",\"kind\":\"$kind\",/" >>"$results"
        done
      done
    done
  done
fi

[ -s "$results" ] || { echo "compare.sh: no results in $results" >&2; exit 1; }
out=$(cd "$out" && pwd)
mkdir -p "$work/chart"
python3 "$here/bench/editor/report.py" "$results" "$out/$name.md" "$out/$name.png" "$work/chart" \
  "${before[@]}" ||
  exit 1
if ((chart)); then
  if command -v gnuplot >/dev/null || as_root_install gnuplot-nox; then
    gnuplot "$work/chart/chart.gp" || failures=$((failures + 1))
  else
    echo "compare.sh: no gnuplot, no chart" >&2
  fi
fi
echo "compare.sh: results in $results, table in $out/$name.md" >&2
exit $((failures > 0))
