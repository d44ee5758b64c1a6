#!/usr/bin/env python3
"""tables.py -- turns the output of bench/figures.sh into the tables of
bench/README.md.

    bench/figures.sh > figures.txt; bench/tables.py < figures.txt

For every vidirero-bench run (on the disk, in memory, at ten million) one
table: a row per operation, a column per size, each cell "operation / floor
= ratio" in microseconds (medians), and the pages the operation and its
floor wrote.  Then one table of the live-board runs.
"""
import re
import sys

# (row label, operation, its floor); variants are the names' last part.
ROWS = [
    ("own change (notices to 255 users)", "own_change", "own_change_floor"),
    ("own change, quiet (no notices)", "own_change|quiet", "own_change_floor|quiet"),
    ("own change, synchronous=NORMAL", "own_change|normal", "own_change_floor|normal"),
    ("own change, synchronous=FULL", "own_change|full", "own_change_floor|full"),
    ("forced change (target away)", "forced_change", "forced_change_floor"),
    ("validate / the look-up in a transaction", "validate", "validate_floor_tx"),
    ("validate / one raw look-up", "validate", "validate_floor"),
    ("a bare host call (idle line)", "idle_line", None),
    ("forwarding step", "forwarding_step", "forwarding_step_floor"),
]
UNITS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
MEDIAN = re.compile(r"^(\w+)/(\d+)(?:/(\w+))?/manual_time_median\s+([\d.]+) (ns|us|ms|s)\s+[\d.]+ \w+\s+\d+(?:\s+([\d.]+))?")


def key(name, size):
    base, _, variant = name.partition("|")
    return (base, size, variant)


def cell(value):
    return f"{value:.1f}" if value < 100 else f"{value:.0f}"


def bench_table(title, runs):
    sizes = sorted({size for (_, size, _) in runs})
    out = [f"#### {title}", "", "| Operation | " + " | ".join(f"{s:,}" for s in sizes) + " |",
           "|---|" + "---:|" * len(sizes)]
    for label, operation, floor in ROWS:
        cells = []
        for size in sizes:
            op = runs.get(key(operation, size))
            fl = runs.get(key(floor, size)) if floor else None
            if op is None:
                cells.append("")
            elif fl is None:
                cells.append(f"**{cell(op[0])}**")
            else:
                cells.append(f"{cell(op[0])} / {cell(fl[0])} = **{op[0] / fl[0]:.2f}**")
        out.append(f"| {label} | " + " | ".join(cells) + " |")
    pages = []
    for label, operation, floor in ROWS:
        op = runs.get(key(operation, sizes[0]))
        fl = runs.get(key(floor, sizes[0])) if floor else None
        if op and op[1] is not None and fl and fl[1] is not None:
            pages.append(f"{label.split(' (')[0]} {op[1]:.3g} (floor {fl[1]:.3g})")
    if pages:
        out += ["", f"Pages written per call at {sizes[0]:,}: " + "; ".join(pages) + "."]
    return out + [""]


def main():
    lines = sys.stdin.read().splitlines()
    out = []
    title, runs, live, mode = None, {}, [], None
    for line in lines:
        if line.startswith("=== vidirero-bench"):
            if runs:
                out += bench_table(title, runs)
            title, runs = line[4:].split(" (")[0].replace("vidirero-bench ", "").capitalize(), {}
            continue
        if line.startswith("=== the live board"):
            if runs:
                out += bench_table(title, runs)
                runs = {}
            mode = {"name": line.split(",")[1].strip(), "late": ""}
            live.append(mode)
            continue
        match = MEDIAN.match(line)
        if match:
            name, size, variant, value, unit, pages = match.groups()
            runs[(name, int(size), variant or "")] = (float(value) * UNITS[unit], float(pages) if pages else None)
            continue
        if mode is None:
            continue
        for label, pattern in (("p50", r"p50 (\d+) us"), ("p99", r"p99 (\d+) us"), ("p99.9", r"p99\.9 (\d+) us"),
                               ("max", r"max (\d+) us")):
            found = re.search(pattern, line)
            if found and ("line latency" in line or "latency p50" in line):
                mode[label] = int(found.group(1)) / 1000
        found = re.search(r"storm logons \d+\s+password to menu\s+p50 (\d+) us\s+p99 (\d+) us", line)
        if found:
            mode["storm"] = f"{int(found.group(1)) / 1000:.0f} / {int(found.group(2)) / 1000:.0f} ms"
        found = re.search(r"sending late .* p99 (\d+) us", line)
        if found:
            mode["late"] = f"{int(found.group(1)) / 1000:.1f} ms"
        found = re.search(r"lines answered per second (\d+)", line) or re.search(r"\((\d+) lines/s\)", line)
        if found:
            mode["rate"] = found.group(1)
        found = re.search(r"board VmHWM: (\d+) kB", line)
        if found:
            mode["peak"] = f"{int(found.group(1)) / 1024:.0f} MiB"
    if runs:
        out += bench_table(title, runs)
    if live:
        out += ["#### The live board, 256 callers", "",
                "| Mode | lines/s (open: sent, closed: answered) | p50 | p99 | p99.9 | max | storm logons p50 / p99 | generator late (p99) | board peak RSS |",
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for m in live:
            ms = [f"{m[k]:.2f} ms" if k in m else "" for k in ("p50", "p99", "p99.9", "max")]
            out.append(f"| {m['name']} | {m.get('rate', '')} | " + " | ".join(ms) +
                       f" | {m.get('storm', '')} | {m['late']} | {m.get('peak', '')} |")
        out.append("")
    print("\n".join(out))


if __name__ == "__main__":
    main()
