#!/usr/bin/env python3
"""Compares two dumps of a classes tree written by reg_dump (before and after a registration)
with the entries the registration should have made:

  registry_diff.py BEFORE AFTER [EXPECTED]

EXPECTED, in the same form, is what registration_list says registering writes; without it,
AFTER must equal BEFORE (after unregistering, nothing may remain). Key paths compare without
regard to case, as the registry does; names and values exactly. Prints every difference;
the exit code is 1 when there is one."""
import sys


def read_dump(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return {line.rstrip("\r\n") for line in f if line.strip()}


def normal(line):
    key, sep, rest = line.partition("\t")
    return key.lower() + sep + rest


def keys_of(lines):
    return {normal(line).partition("\t")[0] for line in lines}


def changes(before, after):
    """Lines added and removed; a key that merely gained or lost its last value is no change
    of the key itself."""
    b = {normal(x): x for x in before}
    a = {normal(x): x for x in after}
    a_keys, b_keys = keys_of(after), keys_of(before)
    added = {a[k] for k in a.keys() - b.keys() if "\t" in k or k not in b_keys}
    removed = {b[k] for k in b.keys() - a.keys() if "\t" in k or k not in a_keys}
    return added, removed


WOW = "wow6432node\\"


def without_mirrors(lines):
    """The system keeps some keys (TypeLib) as one for its 64-bit and its 32-bit view; Wine
    shows such a key under Wow6432Node as well. A line there that mirrors one outside is
    the same entry."""
    normals = {normal(x) for x in lines}
    return {x for x in lines
            if not (normal(x).startswith(WOW) and normal(x)[len(WOW):] in normals)}


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    before, after = read_dump(argv[1]), read_dump(argv[2])
    added, removed = changes(before, after)
    added = without_mirrors(added)
    problems = [f"removed: {x}" for x in sorted(removed)]
    if len(argv) == 4:
        expected = read_dump(argv[3])
        want = {normal(x): x for x in expected}
        got = {normal(x): x for x in added}
        # Parent keys such as CLSID are there before; a value of ours must not be.
        problems += [f"there before registering: {want[k]}" for k in sorted(want.keys())
                     if "\t" in k and k in {normal(x) for x in before}]
        present = {normal(x) for x in before} | keys_of(before)
        problems += [f"missing: {want[k]}" for k in sorted(want.keys() - got.keys())
                     if k not in present]
        problems += [f"unexpected: {got[k]}" for k in sorted(got.keys() - want.keys())]
    else:
        # The containers all classes share may stay, empty, where they were first made.
        shared = {"clsid", "interface", "typelib"}
        problems += [f"left behind: {x}" for x in sorted(added) if normal(x) not in shared]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
