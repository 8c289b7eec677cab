#!/usr/bin/env python3
"""Whole processes of orvanta-cli against their floors, paired in the same rounds.

Each round runs every command once on a fresh copy of its input, together with the floors:
rewritefloor (a durable rewrite: read, temporary file, fdatasync, rename, folder sync) for the
writing commands and floorwalk (pugixml's parse and a walk over the section) for the reading ones.
The commands of a round run in random order, so that a slow spell of the machine falls on a floor
as often as on a command. It prints the median wall time, CPU time (user + system) and peak
resident size of each command, and each median against its floor's in the same rounds (apply
against one edit), as a table in Markdown.

Usage: bench/processes.py BUILD_DIR [--fields 10000,100000,1000000] [--rounds 7]
BUILD_DIR is a Release build with orvanta-cli, floorwalk and rewritefloor.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def value_lines(values):
    out = []
    for n, value in enumerate(values, 1):
        out.append(f"<P{n}>{value}</P{n}>\r\n" if value else f"<P{n}/>\r\n")
    return out


def configuration(fields, renamed_every=0):
    """The file bench_orvanta writes: `fields` fields in each section, data codes Text1 to Text10
    over and over (as a real file holds many "Text1"), Cyrillic names; row 5 of each section has
    the code of its own, "Code5", for the commands that name a field by its code. With
    `renamed_every`, the Main form as diff's other file: of every such field a third is removed,
    a third renamed and a third gets a field of a code of its own added behind it."""
    parts = ['<?xml version="1.0" encoding="windows-1251"?>\r\n<ZIRErire>VudaDov']
    for element, per_field in (("POS1", 2), ("POS2", 3), ("POS3", 2)):
        values = ["1"] if element == "POS1" else []
        for f in range(fields):
            code = "Code5" if f == 4 else f"Text{f % 10 + 1}"
            name = f"Наименование {f}"
            dictionary = "Да" if f % 2 else "Нет"
            row = [code, name, dictionary][:per_field]
            if element == "POS2" and renamed_every and f % renamed_every == renamed_every - 1:
                step = (f // renamed_every) % 3
                if step == 0:
                    continue
                if step == 1:
                    row[1] = f"Другое {f}"
                else:
                    values += row
                    row = [f"Added{f}", f"Добавлено {f}", "Да"]
            values += row
        parts.append(f"<{element}>\r\n" + "".join(value_lines(values)) + f"</{element}>\r\n")
    parts.append("</ZIRErire>\r\n")
    return "".join(parts).encode("cp1251")


def run(argv, report):
    """Wall seconds, CPU seconds and peak resident KiB of one process that must succeed. The peak
    is told by /usr/bin/time, which starts it: a process's peak counts the memory of the one that
    started it, and this script's own is large. The times are those of /usr/bin/time and of the
    process it waited for, in microseconds."""
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-o", report, "-f", "%M"] + argv,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    error = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    process.stderr.close()
    if process.returncode != 0:
        sys.exit(f"processes: {' '.join(argv)} failed ({process.returncode}): {error.decode(errors='replace')}")
    with open(report) as lines:
        peak = lines.read().split()[-1]
    return wall, usage.ru_utime + usage.ru_stime, float(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--fields", default="10000,100000,1000000")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="", help="commands to run, comma-separated (floors always run)")
    args = parser.parse_args()
    cli = os.path.join(args.build, "cli", "orvanta-cli")
    floorwalk = os.path.join(args.build, "bench", "floorwalk")
    rewritefloor = os.path.join(args.build, "bench", "rewritefloor")
    work = tempfile.mkdtemp(prefix="orvanta-processes-")
    try:
        rows = []
        for fields in [int(f) for f in args.fields.split(",")]:
            source = os.path.join(work, f"fields-{fields}.xml")
            with open(source, "wb") as out:
                out.write(configuration(fields))
            # apply: 10,000 steps on a file of many "Text1", diff's JSON of the file and its other one.
            steps = 10000
            other = os.path.join(work, f"other-{fields}.xml")
            with open(other, "wb") as out:
                out.write(configuration(fields, renamed_every=max(1, fields // steps)))
            changes = os.path.join(work, f"changes-{fields}.json")
            with open(changes, "wb") as out:
                subprocess.run([cli, "diff", source, other, "main", "--format", "json"], stdout=out, check=False)
            csv = os.path.join(work, f"import-{fields}.csv")
            with open(csv, "wb") as out:
                subprocess.run([cli, "export", other, "main"], stdout=out, check=True)
            target = os.path.join(work, "Config.xml")
            cases = {
                "rewritefloor": ([rewritefloor, target], True),
                "floorwalk": ([floorwalk, target, "POS2"], True),
                "edit": ([cli, "edit", target, "main", "5", "--name", "X"], True),
                "set": ([cli, "set", target, "main", "Code5", "--name", "X"], True),
                "remove": ([cli, "remove", target, "main", "Code5"], True),
                "delete": ([cli, "delete", target, "main", "5"], True),
                "move": ([cli, "move", target, "main", "5", "10"], True),
                "add": ([cli, "add", target, "main", "Number9", "Новое"], True),
                "import": ([cli, "import", target, "main", csv], True),
                # Without the change told on stderr in diff's words: the save alone.
                "import -q": ([cli, "import", target, "main", csv, "-q"], True),
                "apply": ([cli, "apply", target, changes], True),
                "resave": ([cli, "resave", target, "main"], True),
                "list": ([cli, "list", target, "main"], False),
                "check": ([cli, "check", target], False),
            }
            only = set(filter(None, args.only.split(",")))
            names = [n for n in cases if not only or n in only or n in ("rewritefloor", "floorwalk")
                     or (n == "edit" and "apply" in only)]
            measured = {name: [] for name in names}
            for _ in range(args.rounds):
                random.shuffle(names)
                for name in names:
                    argv, writes = cases[name]
                    shutil.copyfile(source, target)
                    os.sync()
                    measured[name].append(run(argv, os.path.join(work, "time.txt")))
            median = {name: [statistics.median(m[i] for m in runs) for i in range(3)] for name, runs in measured.items()}
            floors = {"writing": median["rewritefloor"], "reading": median["floorwalk"]}
            for name in sorted(median, key=list(cases).index):
                wall, cpu, peak = median[name]
                floor = floors["reading" if name in ("resave", "list", "check", "floorwalk") else "writing"]
                if name == "apply":
                    floor = median["edit"] if "edit" in median else floor
                rows.append((name, fields, wall, cpu, peak / 1024, wall / floor[0], cpu / floor[1], peak / floor[2]))
        print("| process | fields | wall | CPU | peak MiB | x floor wall | x floor CPU | x floor peak |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|")
        for name, fields, wall, cpu, peak, xwall, xcpu, xpeak in rows:
            print(f"| {name} | {fields} | {wall * 1000:.1f} ms | {cpu * 1000:.1f} ms | {peak:.1f} | {xwall:.2f} | "
                  f"{xcpu:.2f} | {xpeak:.2f} |")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
