#!/usr/bin/python3
"""Folder benchmark: a folder of pictures (an icon and a background for each of BENCH_TITLES
titles, default 20) applied in one run (FolderRun: each title's icon run in turn), against the
console emulation at BENCH_RTT ms of round-trip time (default 5) and BENCH_MBPS Mbit/s (default 50).

    bench/folderrun.py [BUILD]            builds bench_tools in BUILD (default build/) first
    bench/folderrun.py [BUILD] --icons    icons only, BENCH_TITLES default 50: no background
    BENCH_RUNS (default 3) runs, each with a fresh console tree and a fresh data folder, so every
    title's first change also fetches the console's originals.

The tree is the `many` preset (icon0.png and pronunciation.xml per title) with a pic1.png added to
each title (none with --icons). The pictures are a 1024x1024 icon and a 2560x1440 background (seeded
plasma with noise: photo-like work for the resize and the PNG encoder), copied under each title's
name; with --icons, each title gets an icon of its own seed, so no two files are alike. Reported: the whole time (match, checks, every run), peak memory
(VmHWM; aim under 250 MiB), and the floor: every byte sent and fetched at the link's rate, plus the
round trips per file (5 per STOR, 4 per RETR of an original) and per title (its connection, its
greeting and login, CWD and LIST: 7)."""
import os
import shutil
import subprocess
import sys
import tempfile

import benchlib

APPMETA = os.path.join("user", "appmeta")


def tree_bytes(root):
    sizes = {}
    for folder, _, files in os.walk(os.path.join(root, APPMETA)):
        for name in files:
            path = os.path.join(folder, name)
            sizes[os.path.relpath(path, root)] = os.path.getsize(path)
    return sizes


def main():
    icons_only = "--icons" in sys.argv[1:]
    sys.argv = [a for a in sys.argv if a != "--icons"]  # benchlib reads the build folder from argv
    build, network, runs = benchlib.start(3)
    titles = int(os.environ.get("BENCH_TITLES", "50" if icons_only else "20"))
    rtt = int(os.environ.get("BENCH_RTT", "5"))
    mbps = float(os.environ.get("BENCH_MBPS", "50"))
    prog = os.path.join(build, "bench", "bench_folderrun_orvelle")
    icon = benchlib.picture(build, "1024x1024", 21)
    background = benchlib.picture(build, "2560x1440", 22)
    results, floors = [], []
    with tempfile.TemporaryDirectory(prefix="bench_folderrun.") as scratch:
        env = benchlib.qt_env(scratch)
        folder = os.path.join(scratch, "set")
        os.makedirs(folder)
        for n in range(1, titles + 1):
            if icons_only:
                shutil.copy(benchlib.picture(build, "1024x1024", 100 + n), os.path.join(folder, "CUSA%05d.png" % n))
                continue
            shutil.copy(icon, os.path.join(folder, "CUSA%05d.png" % n))
            shutil.copy(background, os.path.join(folder, "CUSA%05d-bg.png" % n))
        for rep in range(runs + 1):  # the first round warms the page cache and is not counted
            root = os.path.join(scratch, "root%d" % rep)
            benchlib.console_tree(root, "many", "--titles", str(titles))
            for n in range(1, titles + 1):
                if not icons_only:
                    shutil.copy(background, os.path.join(root, APPMETA, "CUSA%05d" % n, "pic1.png"))
            before = tree_bytes(root)
            log = os.path.join(scratch, "log%d" % rep)
            with benchlib.Peer(root, log=log, rtt_ms=rtt, mbps=mbps) as peer:
                values = benchlib.run([prog, peer.port, folder, str(titles)], env)
                commands = [c for _, c in peer.commands()]
            after = tree_bytes(root)
            stors = [c for c in commands if c.startswith("STOR ")]
            retrs = [c for c in commands if c.startswith("RETR ")]
            # What went over the link: the files sent (less the put-backs, none here) and the
            # originals fetched (each file replaced, once).
            sent = sum(after[p] for p in after if p.endswith(("icon0.png", "pic1.png")))
            fetched = sum(before[p] for p in before if p.endswith(("icon0.png", "pic1.png")))
            floor = (sent + fetched) * 8 / (mbps * 1e6) * 1000 + rtt * (5 * len(stors) + 4 * len(retrs) + 7 * titles)
            if rep > 0:
                results.append(values)
                floors.append(floor)
    med = benchlib.med
    total = med(results, "total_ms")
    floor = sorted(floors)[len(floors) // 2]
    what = "icon 1024x1024 each" if icons_only else "icon 1024x1024 + background 2560x1440 each"
    print("a folder of %d titles (%s) applied in one run, at %d ms and %g Mbit/s, median of %d runs "
          "(offscreen);" % (titles, what, rtt, mbps, runs))
    print("  %s; %s" % (network, benchlib.load_note()))
    print("  total %.0f ms (match and checks %.0f ms), %.0f ms per title" % (total, med(results, "scan_ms"),
                                                                          total / titles))
    print("  floor %.0f ms (bytes at the link's rate plus round trips): %.2fx the floor" % (floor, total / floor))
    print("  peak memory (VmHWM) %.1f MiB (aim under 250 MiB); GUI thread's longest stall %.0f ms" % (
        med(results, "peak_rss_kib") / 1024, med(results, "gui_stall_ms")))
    print("  Orvelle's CPU time (user + system) %.0f ms, %.0f ms per title" % (med(results, "cpu_ms"),
                                                                              med(results, "cpu_ms") / titles))
    print("  every run, ms: %s" % " ".join("%.0f" % r["total_ms"] for r in results))


if __name__ == "__main__":
    main()
