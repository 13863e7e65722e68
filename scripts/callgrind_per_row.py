#!/usr/bin/env python3
"""Where the instructions of one copied row go: subtracts two callgrind files, function by function.

    scripts/callgrind_per_row.py SMALL.callgrind LARGE.callgrind ROWS [--inclusive] [--top N]
    scripts/callgrind_per_row.py SMALL.callgrind LARGE.callgrind ROWS --by-layer

SMALL and LARGE are runs of the same program on two store sizes (closing_instructions_bench
--profiles DIR keeps them); ROWS is the difference in rows. Prints each function's instructions
per row, the largest first, so start-up and connection costs drop out as they do in the benchmark.
--by-layer adds them up by where their source lines lie: each library of src/ (its headers' inline
code included), the C++ library's inline code, and each shared library the program calls.
"""
import argparse
import re
import subprocess
import sys

LINE = re.compile(r"^\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(.*?)(?:\s+\[([^\]]*)\])?\s*$")
LAYER = re.compile(r"(?:^|/)(?:src|include/[a-z_]+)/([a-z_]+)/")


def layer_of(name, binary):
    """The library a line of `name` (file:function) belongs to, `binary` the object it ran in."""
    source = name.split(":", 1)[0] if ":" in name and not name.startswith("???") else ""
    match = LAYER.search(source)
    if match:
        return "src/" + match.group(1)
    if source.startswith("/usr/include/c++"):
        return "C++ library (inline)"
    if source.startswith("tools/") or source.startswith("bench/"):
        return source.split("/", 2)[0] + "/" + source.split("/", 2)[1]
    return (binary or "?").rsplit("/", 1)[-1]


def costs(path, inclusive, by_layer=False):
    out = subprocess.run(
        ["callgrind_annotate", "--threshold=100", "--auto=no", "--inclusive=" + ("yes" if inclusive else "no"), path],
        check=True, capture_output=True, text=True).stdout
    table, started = {}, False
    for line in out.splitlines():
        if "file:function" in line:
            started = True
            continue
        if not started or not line.strip() or line.startswith("--"):
            continue
        match = LINE.match(line)
        if not match:
            continue
        name = match.group(2)
        if by_layer:
            name = layer_of(name, match.group(3))
            table[name] = table.get(name, 0) + int(match.group(1).replace(",", ""))
            continue
        # The same function can be listed under several source files (inlined headers).
        name = name.split(":", 1)[1] if ":" in name and not name.startswith("???") else name
        table[name] = table.get(name, 0) + int(match.group(1).replace(",", ""))
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("small")
    parser.add_argument("large")
    parser.add_argument("rows", type=int)
    parser.add_argument("--inclusive", action="store_true")
    parser.add_argument("--top", type=int, default=40)
    parser.add_argument("--by-layer", action="store_true")
    args = parser.parse_args()
    if args.by_layer and args.inclusive:
        parser.error("--by-layer adds up each line's own instructions: it takes no --inclusive")
    small = costs(args.small, args.inclusive, args.by_layer)
    large = costs(args.large, args.inclusive, args.by_layer)
    rows = []
    for name in set(small) | set(large):
        rows.append(((large.get(name, 0) - small.get(name, 0)) / args.rows, name))
    rows.sort(reverse=True)
    if not args.inclusive:
        print(f"{sum(r for r, _ in rows):9.0f}  all {'layers' if args.by_layer else 'functions'}")
    for per_row, name in rows[: args.top]:
        print(f"{per_row:9.1f}  {name[:160]}")


if __name__ == "__main__":
    sys.exit(main())
