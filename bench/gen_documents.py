#!/usr/bin/env python3
"""Writes realistic RTF documents for the benchmarks: prose with character and paragraph
formatting (several fonts, colours, non-ASCII text in \\uN and \\'hh form) and source code
in a fixed-width font, each at the sizes asked for.

    bench/gen_documents.py OUTDIR [SIZE ...]     sizes like 100K 1M 10M (default: all three)
"""
import os
import random
import sys

WORDS = ("the quick brown fox jumps over the lazy dog while a typesetter keeps every page "
         "in order and the reader follows line after line of text that wraps and flows "
         "through paragraphs headings and lists").split()
ACCENTED = ["café", "naïve", "résumé", "Ärger", "Straße", "Жук", "мир", "καλημέρα", "żółw"]
CODE = [
    "#include <vector>",
    "int total(const std::vector<int>& a) {",
    "  int sum = 0;",
    "  for (int i = 0; i < static_cast<int>(a.size()); ++i) {",
    "    if (a[i] > 0) sum += a[i];  // only the positive ones",
    "  }",
    "  return sum;",
    "}",
    "struct Point { double x, y; };",
    "while (running) { step(); }",
]


def escape(text, rng):
    out = []
    for ch in text:
        code = ord(ch)
        if ch in "\\{}":
            out.append("\\" + ch)
        elif code < 0x80:
            out.append(ch)
        elif code < 0x100 and rng.random() < 0.5:
            out.append("\\'%02x" % code)
        else:
            out.append("\\u%d?" % (code if code < 0x8000 else code - 0x10000))
    return "".join(out)


HEADER = ("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
          "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}"
          "{\\f2\\fmodern\\fcharset0 Courier New;}}"
          "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green96\\blue160;}"
          "{\\*\\generator bench/gen_documents.py;}"
          "{\\info{\\title Benchmark document}{\\author Scrivora}}"
          "\\viewkind4\\uc1\n")


def prose(target, rng):
    parts = [HEADER]
    size = len(HEADER)
    paragraph = 0
    while size < target:
        paragraph += 1
        if paragraph % 12 == 1:
            p = "\\pard\\sb240\\sa120\\keepn\\f1\\fs32\\b Chapter %d\\b0\\par\n" % paragraph
        else:
            align = rng.choice(["\\ql", "\\ql", "\\qj", "\\qc"])
            words = []
            for _ in range(rng.randint(40, 90)):
                w = rng.choice(ACCENTED) if rng.random() < 0.05 else rng.choice(WORDS)
                w = escape(w, rng)
                r = rng.random()
                if r < 0.04:
                    w = "{\\b %s}" % w
                elif r < 0.07:
                    w = "{\\i %s}" % w
                elif r < 0.09:
                    w = "{\\cf2 %s}" % w
                elif r < 0.10:
                    w = "{\\ul %s}" % w
                words.append(w)
            p = "\\pard%s\\fi360\\sa120\\f0\\fs24 %s.\\par\n" % (align, " ".join(words))
        parts.append(p)
        size += len(p)
    parts.append("}\n")
    return "".join(parts)


def source(target, rng):
    parts = [HEADER, "\\pard\\plain\\f2\\fs20\n"]
    size = sum(map(len, parts))
    while size < target:
        line = escape(rng.choice(CODE), rng)
        if "//" in line:
            line = line.replace("//", "{\\cf3 //", 1) + "}"
        p = line + "\\par\n"
        parts.append(p)
        size += len(p)
    parts.append("}\n")
    return "".join(parts)


def parse_size(text):
    scale = {"K": 1000, "M": 1000 * 1000}.get(text[-1].upper(), 1)
    return int(text.rstrip("KkMm")) * scale


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    sizes = sys.argv[2:] or ["100K", "1M", "10M"]
    os.makedirs(out, exist_ok=True)
    for label in sizes:
        for kind, make in (("prose", prose), ("code", source)):
            path = os.path.join(out, "%s-%s.rtf" % (kind, label))
            with open(path, "w", encoding="ascii") as f:
                f.write(make(parse_size(label), random.Random(label + kind)))
            print(path)


if __name__ == "__main__":
    main()
