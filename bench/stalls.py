#!/usr/bin/python3
"""GUI stall benchmark: the longest stretch in which the GUI thread handles no event while Orvelle
connects or runs, at a Wi-Fi-like round-trip time (the emulation's --rtt-ms, 5 ms by default).
A heartbeat timer fires every millisecond on the GUI thread during the work; the worst gap between
two of its firings is the stall (what a user feels as a window that doesn't answer).

    bench/stalls.py [BUILD]      builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 3) runs of each; BENCH_RTTS (default "5")

The cases: a connect of 300 titles (game icon mode), a connect of 16 accounts (profile avatar
mode, original avatars over HTTP), an icon run of a title holding 88 files, and an avatar run.
Aim: every stall under 100 ms. The connects include building the editor, which happens on the GUI
thread once the work is over."""
import os
import shutil
import tempfile

import benchlib

AIM_MS = 100
FULL = "CUSA00001"
ACCOUNT = "0x10000001"


def main():
    build, network, runs = benchlib.start(3)
    rtts = benchlib.env_numbers("BENCH_RTTS", "5")
    bench = os.path.join(build, "bench")
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_stalls.") as scratch:
        env = benchlib.qt_env(scratch)
        titles = os.path.join(scratch, "titles")
        benchlib.console_tree(titles, "many", "--titles", "300")
        http_dir = os.path.join(scratch, "http")
        accounts_template = os.path.join(scratch, "accounts")
        benchlib.console_tree(accounts_template, "many", "--titles", "0", "--accounts", "16", "--http-dir", http_dir)
        standard = os.path.join(scratch, "standard")
        benchlib.console_tree(standard, "standard")
        icon = benchlib.picture(build, "2048x2048", 3)
        picture = benchlib.picture(build, "2048x2048", 5)

        def fresh(template):
            root = os.path.join(scratch, "root")
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(template, root)
            return root

        cases = [
            ("connect, 300 titles", lambda: (titles, None),
             lambda port: [os.path.join(bench, "bench_cache_orvelle"), port, "300", "10"]),
            ("connect, 16 accounts", lambda: (fresh(accounts_template), http_dir),
             lambda port: [os.path.join(bench, "bench_profiles_orvelle"), port, "16", "10"]),
            ("icon run, 88 files", lambda: (fresh(standard), None),
             lambda port: [os.path.join(bench, "bench_iconrun_orvelle"), port, FULL, icon, picture]),
            ("avatar run", lambda: (fresh(standard), None),
             lambda port: [os.path.join(bench, "bench_avatarrun_orvelle"), port, ACCOUNT, picture, "10"]),
        ]
        for rtt in rtts:
            for name, tree, cmd in cases:
                stalls = []
                for _ in range(runs):
                    root, http = tree()
                    with benchlib.Peer(root, rtt_ms=rtt, http_dir=http) as peer:
                        stalls.append(benchlib.run(cmd(peer.port), env)["gui_stall_ms"])
                rows.append((rtt, name, stalls))

    print("longest GUI stall (no event handled) while Orvelle works, %d runs each; %s; %s"
          % (runs, network, benchlib.load_note()))
    print("  %4s  %-24s %10s %10s  %s" % ("RTT", "case", "median ms", "worst ms", "aim < %d ms" % AIM_MS))
    for rtt, name, stalls in rows:
        worst = max(stalls)
        print("  %4d  %-24s %10.1f %10.1f  %s" % (rtt, name, sorted(stalls)[len(stalls) // 2], worst,
                                                  "met" if worst < AIM_MS else "MISSED"))


if __name__ == "__main__":
    main()
