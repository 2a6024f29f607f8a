#!/usr/bin/env python3
"""Compares two dumps of a classes tree written by reg_dump (before and after a registration)
with the entries the registration should have made:

  registry_diff.py BEFORE AFTER [EXPECTED]

EXPECTED is a registry file in platform/ole's format (as registration_list writes it); without
it, AFTER must equal BEFORE (after unregistering, nothing may remain). Key paths compare
without regard to case, as the registry does; names and values exactly. The type library's
platform key is the system's own one on Windows, win64, where the Linux registration writes
linux64. Prints every difference; the exit code is 1 when there is one."""
import re
import sys


def read_dump(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return {line.rstrip("\r\n") for line in f if line.strip()}


def unescape(text):
    raw = re.sub(r"%([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), text)
    return raw.encode("latin-1").decode("utf-8", errors="replace")


def read_registry_file(path):
    """platform/ole's format: [key], then @=value or name=value lines; %XX escapes."""
    lines, key, has_values = set(), None, False
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                if key is not None and not has_values:
                    lines.add(key)
                key = unescape(line[1:-1]).replace("\\0\\linux64", "\\0\\win64")
                has_values = False
                continue
            name, _, value = line.partition("=")
            lines.add("\t".join([key, unescape(name) if name != "@" else "@", unescape(value)]))
            has_values = True
    if key is not None and not has_values:
        lines.add(key)
    return lines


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


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    before, after = read_dump(argv[1]), read_dump(argv[2])
    added, removed = changes(before, after)
    problems = [f"removed: {x}" for x in sorted(removed)]
    if len(argv) == 4:
        expected = read_registry_file(argv[3])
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
        problems += [f"left behind: {x}" for x in sorted(added)]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
