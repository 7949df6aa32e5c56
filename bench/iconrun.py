#!/usr/bin/python3
"""Icon run benchmark: the confirm dialog's whole run (validation, conversion into every variant
the title folder holds, upload) against the console emulation, next to what a user would do by
hand, in the same run.

    bench/iconrun.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 3) runs of each case, BENCH_RTTS (default "0 1 5", ms) for the upload,
    BENCH_SIZES (default "2048x2048 3840x2160 7680x4320") for the memory rows

Conversion, from a 1024x1024 icon and a 2048x2048 picture (seeded plasma with noise, so PNG and
DXT1 have photo-like work), every run with a fresh copy of the title folder:
  A  CUSA00001 of the standard tree (icon0, icon0_01..41 as .png and .dds, pic0/pic1 as .png and
     .dds: 88 files), icon and picture
  B  a title holding only icon0.png and icon0.dds, icon only
  C  CUSA00001, icon only
against two scripts making A's 88 files with ImageMagick's command line:
  fair   what a user would write: one convert per distinct output (icon PNG, icon DDS, picture PNG,
         picture DDS), cp for every other name
  naive  one convert per output name (88 decodes and resizes)
each run as a bash script and timed as a whole.

Upload: case A's run at each round-trip time (the emulation's --rtt-ms), against a minimal client on
plain sockets making the same transfers in the same dialogue (the first change of a title
downloads the console's originals before it sends); ms per file sent next to the floor: 5 round
trips per file sent (TYPE I, PASV, the data connection, STOR, its 226), 4 per original downloaded.

Backup: in the same rounds, each first run of case A (which downloads the console's originals into
a fresh data folder) is followed by a later run in that data folder, which finds every original
kept and downloads nothing (the command log must show no RETR). The later run's own share of the
backup, looking up that every file is kept, is timed inside it.

Memory: the peak of a run from an icon alone and from a picture alone, at each size of
BENCH_SIZES. The pictures are made once and kept in BUILD/bench/pictures."""
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import benchlib

APPMETA = os.path.join("user", "appmeta")
FULL, ICON_ONLY = "CUSA00001", "CUSA09999"
ICON_NAME = re.compile(r"^icon0(_\d\d)?\.(png|dds)$")
PICTURE_NAME = re.compile(r"^pic[01]\.(png|dds)$")
CONVERT = benchlib.CONVERT


def fresh_titles(template, root):
    for title in (FULL, ICON_ONLY):
        shutil.rmtree(os.path.join(root, APPMETA, title), ignore_errors=True)
    shutil.copytree(os.path.join(template, APPMETA, FULL), os.path.join(root, APPMETA, FULL))
    os.makedirs(os.path.join(root, APPMETA, ICON_ONLY))
    for name in ("icon0.png", "icon0.dds"):
        shutil.copy(os.path.join(template, APPMETA, FULL, name), os.path.join(root, APPMETA, ICON_ONLY, name))


def outputs(folder):
    """The output names the title folder holds, each with its source kind ("icon" or "picture")."""
    names = []
    for name in sorted(os.listdir(folder)):
        if ICON_NAME.match(name):
            names.append((name, "icon"))
        elif PICTURE_NAME.match(name):
            names.append((name, "picture"))
    return names


def convert_cmd(source, size, target):
    cmd = [CONVERT, source, "-filter", "Lanczos", "-resize", size]
    if target.endswith(".png"):
        return cmd + ["PNG24:" + target]
    return cmd + ["-define", "dds:compression=dxt1", target]


def as_script(commands, path, peak=True):
    """The commands as a shell script a user would run, timed as a whole; the largest peak of its
    commands comes from running them once more one by one."""
    with open(path, "w") as f:
        f.write("set -e\n" + "".join(" ".join(shlex.quote(a) for a in cmd) + "\n" for cmd in commands))
    start = time.perf_counter()
    subprocess.run(["bash", path], check=True)
    ms = (time.perf_counter() - start) * 1000
    return {"ms": ms, "peak": benchlib.timed(commands)["peak"] if peak else 0}


def fair_script(names, icon, picture, out):
    """One convert per distinct output, cp for every other name of that output."""
    sizes = {"icon": "512x512!", "picture": "1920x1080!"}
    sources = {"icon": icon, "picture": picture}
    made = {}
    commands = []
    for name, kind in names:
        key = (kind, os.path.splitext(name)[1])
        target = os.path.join(out, name)
        if key in made:
            commands.append(["cp", made[key], target])
        else:
            commands.append(convert_cmd(sources[kind], sizes[kind], target))
            made[key] = target
    return commands


def naive_script(names, icon, picture, out):
    sizes = {"icon": "512x512!", "picture": "1920x1080!"}
    sources = {"icon": icon, "picture": picture}
    return [convert_cmd(sources[kind], sizes[kind], os.path.join(out, name)) for name, kind in names]


def sources(build, sizes):
    """The 1024 icon, the 2048 picture and one picture per memory size."""
    paths = {"icon": benchlib.picture(build, "1024x1024", 7), "picture": benchlib.picture(build, "2048x2048", 11)}
    for size in sizes:
        paths[size] = benchlib.picture(build, size, 13)
    return paths


def commands_of(peer, mark):
    """The commands the peer logged since `mark` (a count of logged commands)."""
    return [c for _, c in peer.commands()[mark:]]


def main():
    build, network, runs = benchlib.start(3)
    rtts = benchlib.env_numbers("BENCH_RTTS", "0 1 5")
    sizes = os.environ.get("BENCH_SIZES", "2048x2048 3840x2160 7680x4320").split()
    prog = os.path.join(build, "bench", "bench_iconrun_orvelle")
    uploader = os.path.join(build, "bench", "bench_upload_minimal")
    with tempfile.TemporaryDirectory(prefix="bench_iconrun.") as scratch:
        env = benchlib.qt_env(scratch)
        pics = sources(build, sizes)
        icon, picture = pics["icon"], pics["picture"]
        template = os.path.join(scratch, "template")
        benchlib.console_tree(template, "standard")
        root = os.path.join(scratch, "root")
        shutil.copytree(template, root)
        fresh_titles(template, root)
        names = outputs(os.path.join(template, APPMETA, FULL))

        # Conversion: the three cases and the two scripts, interleaved.
        cases = {
            "A": ("full title, icon + picture", FULL, icon, picture),
            "B": ("icon-only title, icon only", ICON_ONLY, icon, ""),
            "C": ("full title, icon only", FULL, icon, ""),
        }
        results = {key: [] for key in cases}
        scripts = {"fair": [], "naive": []}
        stores = {}
        log = os.path.join(scratch, "commands.log")
        made = os.path.join(scratch, "made")  # the files of a run, for the minimal uploader
        os.makedirs(made)
        with benchlib.Peer(root, log) as peer:
            for rep in range(runs + 1):  # the first round warms the page cache and is not counted
                for key, (_, title, ic, bg) in cases.items():
                    fresh_titles(template, root)
                    before = len(peer.commands())
                    cmd = [prog, peer.port, title, ic, bg] + ([made] if rep == 0 and key == "A" else [])
                    values = benchlib.run(cmd, env)
                    sent = peer.commands()[before:]
                    stores[key] = [c.split(" ", 1)[1] for _, c in sent if c.startswith("STOR ")]
                    if key == "A":
                        orvelle_dialogue = [c for _, c in sent]
                    if rep > 0:
                        results[key].append(values)
                for kind, make in (("fair", fair_script), ("naive", naive_script)):
                    if kind == "naive" and rep != 1:
                        continue  # 88 converts: once is enough to see it
                    out = os.path.join(scratch, kind)
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    timing = as_script(make(names, icon, picture, out), out + ".sh", peak=kind == "fair")
                    if rep > 0:
                        scripts[kind].append(timing)

        # Upload and backup at each round-trip time, per round: Orvelle's first change of case A's
        # title (the console's originals downloaded into a fresh data folder before sending), a
        # later run in the same data folder, then the first run's transfers made plainly.
        upload_rows = []
        sent_names = stores["A"]
        ops = [c.replace(" ", ":", 1) for c in orvelle_dialogue if c.startswith(("RETR ", "STOR "))]
        downloads = sum(1 for c in ops if c.startswith("RETR:"))
        trips = sum(4 if c.startswith("RETR:") else 5 for c in ops)
        data = os.path.join(scratch, "data")
        for rtt in rtts:
            first_runs, later_runs, m_runs = [], [], []
            with benchlib.Peer(root, log, rtt_ms=rtt) as peer:
                for rep in range(runs + 1):
                    fresh_titles(template, root)
                    shutil.rmtree(data, ignore_errors=True)
                    mark = len(peer.commands())
                    first = benchlib.run([prog, peer.port, FULL, icon, picture, "--data", data], env)
                    fetched = sum(1 for c in commands_of(peer, mark) if c.startswith("RETR "))
                    if fetched != downloads:
                        sys.exit("the first run downloaded %d originals, not %d" % (fetched, downloads))
                    mark = len(peer.commands())
                    later = benchlib.run([prog, peer.port, FULL, icon, picture, "--data", data], env)
                    fetched = sum(1 for c in commands_of(peer, mark) if c.startswith("RETR "))
                    if fetched:
                        sys.exit("the later run downloaded %d files; every original was kept" % fetched)
                    fresh_titles(template, root)
                    mark = len(peer.commands())
                    minimal = benchlib.run([uploader, peer.port, APPMETA.replace(os.sep, "/") + "/" + FULL, made]
                                           + ops)
                    if rep == 0 and rtt == rtts[0] and commands_of(peer, mark) != orvelle_dialogue:
                        sys.exit("the minimal uploader's dialogue differs from Orvelle's:\n%s\n%s"
                                 % (commands_of(peer, mark)[:12], orvelle_dialogue[:12]))
                    if rep > 0:
                        first_runs.append(first)
                        later_runs.append(later)
                        m_runs.append(minimal)
            upload_rows.append((rtt, first_runs, later_runs, m_runs))

        # Memory at each source size, icon alone and picture alone.
        memory_rows = []
        with benchlib.Peer(root) as peer:
            for size in sizes:
                row = []
                for title, ic, bg in ((ICON_ONLY, pics[size], ""), (FULL, "", pics[size])):
                    fresh_titles(template, root)
                    row.append(benchlib.run([prog, peer.port, title, ic, bg], env))
                memory_rows.append((size, row))

    med = benchlib.med
    print("icon run against the console emulation, median of %d runs each (offscreen); %s; %s"
          % (runs, network, benchlib.load_note()))
    print("  %-34s %5s %9s %11s %11s %9s %9s" % ("case", "files", "total ms", "validation", "conversion", "upload",
                                                 "peak MiB"))
    for key, (what, _, _, _) in cases.items():
        print("  %-34s %5d %9.0f %11.0f %11.0f %9.0f %9.1f"
              % (key + "  " + what, len(stores[key]), med(results[key], "total_ms"),
                 med(results[key], "validation_ms"), med(results[key], "conversion_ms"),
                 med(results[key], "upload_ms"), med(results[key], "maxrss_kib") / 1024))
    for kind, what in (("fair", "fair script: 4 converts + 84 cp"), ("naive", "naive script: 88 converts")):
        peak = med(scripts[kind], "peak") / 1024
        print("  %-34s %5d %9s %11s %11.0f %9s %9s" % (what, len(names), "", "", med(scripts[kind], "ms"), "",
                                                       "%.1f" % peak if peak else ""))
    if len(stores["A"]) != len(names):
        print("  note: the scripts made %d files, Orvelle sent %d" % (len(names), len(stores["A"])))
    conv = med(results["A"], "conversion_ms")
    print("  conversion of A / fair script:  %.3fx (aim <= 0.3x)" % (conv / med(scripts["fair"], "ms")))
    print("  conversion of A / naive script: %.3fx" % (conv / med(scripts["naive"], "ms")))
    print("  total C / total B:              %.2fx" % (med(results["C"], "total_ms") / med(results["B"], "total_ms")))
    print("  every conversion of A, ms: %s; fair script: %s" % (
        " ".join("%.0f" % r["conversion_ms"] for r in results["A"]),
        " ".join("%.0f" % r["ms"] for r in scripts["fair"])))

    files = len(sent_names)
    print("upload of case A (%d files, after downloading %d originals) at each round-trip time, median of %d:"
          % (files, downloads, runs))
    print("  %4s | %9s %9s %6s | %9s | %9s %9s" % ("RTT", "orvelle", "minimal", "", "floor", "orvelle", "minimal"))
    print("  %4s | %9s %9s %6s | %9s | %9s %9s" % ("ms", "ms/file", "ms/file", "ratio", "ms/file", "total ms",
                                                   "total ms"))
    for rtt, o, _, m in upload_rows:
        ou, mu = med(o, "upload_ms") / files, med(m, "upload_ms") / files
        print("  %4d | %9.2f %9.2f %5.2fx | %9.2f | %9.0f %9.0f" % (rtt, ou, mu, ou / mu, trips * rtt / files,
                                                                   med(o, "total_ms"), med(m, "total_ms")))
    print("  (floor: 5 round trips per file sent, 4 per original downloaded; orvelle total: the whole run with its")
    print("  conversion; minimal total: log in, list, download, send)")

    print("the backup in case A: the first run (downloading %d originals before sending) against a later run in the"
          % downloads)
    print("same data folder (every original kept: no RETR in the command log), median of %d:" % runs)
    print("  %4s | %9s %9s %6s | %9s %9s %9s | %11s %8s" % ("RTT", "first", "later", "", "backup", "", "floor",
                                                            "later run's", "share of"))
    print("  %4s | %9s %9s %6s | %9s %9s %9s | %11s %8s" % ("ms", "total ms", "total ms", "ratio", "ms", "ms/file",
                                                            "ms/file", "look-up µs", "its run"))
    for rtt, first, later, _ in upload_rows:
        backup = statistics.median(f["upload_ms"] - l["upload_ms"] for f, l in zip(first, later))
        ft, lt, lookup = med(first, "total_ms"), med(later, "total_ms"), med(later, "kept_lookup_us")
        print("  %4d | %9.0f %9.0f %5.2fx | %9.0f %9.2f %9.2f | %11.0f %7.3f%%" % (
            rtt, ft, lt, ft / lt, backup, backup / downloads, 4 * rtt, lookup, lookup / 10 / lt))
    print("  aim: first <= 1.5x later; nothing added on later runs (their look-up against the whole later run)")
    print("  (backup: the first run's sending time less the later run's, round by round; floor: 4 round trips per")
    print("  original downloaded)")

    print("peak memory of one run (MiB) by source size:")
    print("  %-11s %12s %14s" % ("size", "icon alone", "picture alone"))
    for size, (ic, bg) in memory_rows:
        print("  %-11s %12.1f %14.1f" % (size, ic["maxrss_kib"] / 1024, bg["maxrss_kib"] / 1024))
    print("  aim: under 250 MiB at 4K (3840x2160)")


if __name__ == "__main__":
    main()
