#!/usr/bin/env python3
"""Turns the JSON lines of bench/editor/compare.sh into a markdown table (our editor and
each peer, with the ratio ours / peer in the peer rows) and a gnuplot script that draws
latency against document size, ours against the peers.

    report.py RESULTS.jsonl TABLE.md CHART.png DATA_DIR [BEFORE.jsonl]

With BEFORE (the results of an earlier build), the table also shows our editor's figures
before and now, side by side.
"""
import json
import os
import sys

PROGRAMS = [("ours", "ours"), ("qtextedit", "QTextEdit"), ("qscintilla", "QScintilla")]
KINDS = ["prose", "code", "prose-bare", "code-bare"]
SETS = {"0": "none", "cpp": "C++ list ({n})", "1024": "{n}",
        "cpp-off": "C++ list ({n}), switches off", "1024-off": "{n}, switches off"}
MAIN = [("open", "open"), ("key", "typed key"), ("arrow", "Right arrow"),
        ("page_down", "Page Down"), ("ctrl_end", "Ctrl+End"), ("paint", "paint")]
MORE = [("first_key", "first key after a move"), ("undo", "Ctrl+Z"), ("width", "new width")]
CHART = [("key", "typed key", 5), ("arrow", "Right arrow", 5), ("page_down", "Page Down", 5),
         ("ctrl_end", "Ctrl+End", 20)]
COLOURS = {"ours": "#c00000", "qtextedit": "#0060a0", "qscintilla": "#208020"}


def size_bytes(label):
    scale = {"K": 1000, "M": 1000 * 1000}.get(label[-1].upper(), 1)
    return int(label.rstrip("KkMm")) * scale


def ms(value):
    if value is None or value < 0:
        return "-"
    if value >= 100:
        return f"{value:,.0f}"
    if value >= 10:
        return f"{value:.1f}"
    if value >= 1:
        return f"{value:.2f}"
    return f"{value:.3f}"


def cell(run, ours, key):
    value = run.get(key + "_ms")
    text = ms(value)
    if run is ours or ours is None or not value or value <= 0:
        return text
    mine = ours.get(key + "_ms")
    if mine is None or mine < 0:
        return text
    return f"{text} ({mine / value:.2g}x)"


def group_key(run):
    return (size_bytes(run["size"]), KINDS.index(run["kind"]) if run["kind"] in KINDS else 9,
            list(SETS).index(run["set"]) if run["set"] in SETS else 9)


def table(groups, columns, memory):
    head = ["document", "words", "program"] + [title for _, title in columns]
    if memory:
        head.append("peak memory")
    lines = ["| " + " | ".join(head) + " |", "|" + " --- |" * len(head)]
    notes = []
    for (_, _, _), runs in sorted(groups.items()):
        ours = runs.get("ours")
        first = next(iter(runs.values()))
        doc = f"{first['kind']} {first['size']}"
        words = SETS.get(first["set"], first["set"]).format(n=first["words"])
        for program, title in PROGRAMS:
            run = runs.get(program)
            if not run:
                continue
            row = [doc, words, title] + [cell(run, ours, key) for key, _ in columns]
            if memory:
                row.append(f"{run['peak_rss_mb']:.0f} MB")
            lines.append("| " + " | ".join(row) + " |")
            for fault in run.get("faults", []):
                notes.append(f"{title}, {doc}, words {words}: {fault}")
    return lines, notes


def before_after(groups, before):
    """Our editor's figures in an earlier run and in this one, per document and table."""
    columns = MAIN + MORE
    head = ["document", "words"] + [title for _, title in columns]
    lines = ["| " + " | ".join(head) + " |", "|" + " --- |" * len(head)]
    for key, runs in sorted(groups.items()):
        now, then = runs.get("ours"), before.get(key, {}).get("ours")
        if not now or not then:
            continue
        doc = f"{now['kind']} {now['size']}"
        words = SETS.get(now["set"], now["set"]).format(n=now["words"])
        cells = [f"{ms(then.get(k + '_ms'))} → {ms(now.get(k + '_ms'))}" for k, _ in columns]
        lines.append("| " + " | ".join([doc, words] + cells) + " |")
    return lines


def load(path):
    groups = {}
    with open(path) as f:
        for line in f:
            if line.strip():
                run = json.loads(line)
                groups.setdefault(group_key(run), {})[run["program"]] = run
    return groups


def chart(groups, png, data_dir):
    """A 2x2 gnuplot multiplot of the four key actions with the largest keyword table that
    all three programs ran, on the documents they all read."""
    sets = {run["set"] for runs in groups.values() for run in runs.values()
            if not run["set"].endswith("-off")}
    chosen = max(sets, key=lambda s: list(SETS).index(s) if s in SETS else -1)
    series = {}
    for runs in groups.values():
        for program, run in runs.items():
            if run["set"] != chosen or run["kind"] not in ("prose", "code"):
                continue
            series.setdefault((program, run["kind"]), []).append(run)
    plots = []
    for (program, kind), runs in sorted(series.items()):
        path = os.path.join(data_dir, f"{program}-{kind}.dat")
        with open(path, "w") as f:
            for run in sorted(runs, key=lambda r: size_bytes(r["size"])):
                values = " ".join(str(max(run.get(k + "_ms", -1), 1e-3)) for k, _, _ in CHART)
                f.write(f"{size_bytes(run['size']) / 1e6} {values}\n")
        plots.append((program, kind, path))
    words = SETS.get(chosen, chosen).format(n=max(
        run["words"] for runs in groups.values() for run in runs.values() if run["set"] == chosen))
    gp = [
        'set terminal pngcairo size 1200,900 font "Sans,10"',
        f'set output "{png}"',
        f'set multiplot layout 2,2 title "CPU per action, offscreen, keywords: {words}'
        ' (solid: code, dashed: prose)"',
        "set logscale xy", "set grid", "set key top left",
        'set xlabel "document size (MB of RTF)"', 'set ylabel "ms"',
        "set xrange [0.07:14]", 'set format y "%g"',
    ]
    names = dict(PROGRAMS)
    for column, (_, title, target) in enumerate(CHART, start=2):
        gp.append(f'set title "{title}"')
        items = []
        for program, kind, path in plots:
            dash = "dt 1" if kind == "code" else "dt 2"
            label = f'{names.get(program, program)} {kind}'
            items.append(f'"{path}" using 1:{column} with linespoints lw 2 pt 7 {dash} '
                         f'lc rgb "{COLOURS.get(program, "#404040")}" title "{label}"')
        items.append(f'{target} with lines lc rgb "#808080" dt 3 title "{target} ms"')
        gp.append("plot " + ", \\\n     ".join(items))
    gp.append("unset multiplot")
    return "\n".join(gp) + "\n"


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    results, md, png, data_dir = sys.argv[1:5]
    groups = load(results)
    main_lines, notes = table(groups, MAIN, memory=True)
    more_lines, _ = table(groups, MORE, memory=False)
    out = ["CPU time of the process in ms, medians; in the peer rows, in brackets, ours / "
           "peer (above 1: ours is slower).", ""] + main_lines + [""] + more_lines
    if notes:
        out += ["", "What the keys did not do:", ""] + [f"- {n}" for n in notes]
    if len(sys.argv) == 6:
        out += ["", "Ours before → now (ms):", ""] + before_after(groups, load(sys.argv[5]))
    with open(md, "w") as f:
        f.write("\n".join(out) + "\n")
    with open(os.path.join(data_dir, "chart.gp"), "w") as f:
        f.write(chart(groups, png, data_dir))


if __name__ == "__main__":
    main()
