#!/usr/bin/python3
"""First icon run on a Wi-Fi-like link: the confirm dialog's whole run for a title changed for the
first time (so every original is downloaded and kept before the first file goes up), the console
emulation at --rtt-ms 5 and --mbps 50, Nagle on as the console has it.

    bench/firstrun.py [BUILD]       builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 3)

The title is CUSA00001 of the standard tree (icon0 and icon0_01..41 as .png and .dds, pic0/pic1 as
.png and .dds: 88 files), the icon a 1024x1024 and the picture a 2048x2048 photo-like PNG, a fresh
data folder and a fresh copy of the title every run. Two cases, run in turn: the console taking
several clients (the originals come on a second connection while the run converts), and one taking
a single client (--max-clients 1: the second connection is refused and the run fetches them on its
own, one after the other, as it did before they came ahead). Reported: the whole run, its conversion, and
its upload (from the first Sending step: the originals still to fetch, then the 88 STORs), next to
the floor: every byte downloaded and sent over 50 Mbit/s plus the round trips (4 per file fetched,
5 per file sent) one connection can't avoid."""
import os
import shutil
import statistics
import tempfile

import benchlib
import iconrun

RTT_MS = 5
MBPS = 50


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))


def main():
    build, network, runs = benchlib.start(3)
    pics = iconrun.sources(build, [])
    prog = os.path.join(build, "bench", "bench_iconrun_orvelle")
    with tempfile.TemporaryDirectory(prefix="bench_firstrun.") as scratch:
        template = os.path.join(scratch, "template")
        benchlib.console_tree(template, "standard")
        root = os.path.join(scratch, "console")
        shutil.copytree(template, root)
        title = os.path.join(root, iconrun.APPMETA, iconrun.FULL)
        originals = folder_bytes(os.path.join(template, iconrun.APPMETA, iconrun.FULL))
        files = len(iconrun.outputs(title))
        env = benchlib.qt_env(scratch)
        cases = {"ahead": 0, "own": 1}
        rows = {case: [] for case in cases}
        for i in range(runs):
            for case, max_clients in cases.items():
                iconrun.fresh_titles(template, root)
                data = os.path.join(scratch, "data-%s%d" % (case, i))
                keep = os.path.join(scratch, "sent-%s%d" % (case, i))
                os.makedirs(keep)
                with benchlib.Peer(root, rtt_ms=RTT_MS, mbps=MBPS, max_clients=max_clients) as peer:
                    r = benchlib.run([prog, peer.port, iconrun.FULL, pics["icon"], pics["picture"], keep,
                                      "--data", data], env)
                r["sent_bytes"] = folder_bytes(keep)
                rows[case].append(r)
    print("First icon run of %s (%d files), %d ms round trip, %d Mbit/s, Nagle on; %s; median of %d"
          % (iconrun.FULL, files, RTT_MS, MBPS, network, runs))
    for case, title in (("ahead", "originals fetched ahead on a second connection"),
                        ("own", "originals on the run's own connection (--max-clients 1)")):
        got = rows[case]
        med = lambda key: statistics.median(r[key] for r in got) / 1000.0
        sent = statistics.median(r["sent_bytes"] for r in got)
        conversion = med("conversion_ms")
        fetch = originals * 8 / (MBPS * 1e6) + files * 4 * RTT_MS / 1000.0
        send = sent * 8 / (MBPS * 1e6) + files * 5 * RTT_MS / 1000.0
        # Fetched ahead, the originals need only wait for the conversion; otherwise after it.
        floor = (max(conversion, fetch) if case == "ahead" else conversion + fetch) + send
        print("%s:" % title)
        print("  originals downloaded %.1f MB, files sent %.1f MB" % (originals / 1e6, sent / 1e6))
        print("  whole run   %6.2f s   (floor %.2f s with this conversion, %.2fx)" % (med("total_ms"), floor,
                                                                                   med("total_ms") / floor))
        print("  conversion  %6.2f s" % conversion)
        print("  upload      %6.2f s   (from the end of conversion)" % med("upload_ms"))
        print("  GUI stall   %6.1f ms (longest)" % max(r["gui_stall_ms"] for r in got))


if __name__ == "__main__":
    main()
