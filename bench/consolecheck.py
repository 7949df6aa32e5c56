#!/usr/bin/python3
"""Console check benchmark: what Originals::checkConsole adds to a later run, at 0, 1 and 5 ms of
round-trip time, against the console emulation: for an icon run of CUSA00001 of the standard tree
(88 files; the run's own listing is given, so the check is one download of the smallest file sent)
and for an avatar run of account 0x10000001 (5 files; the check lists the folder, then downloads
the smallest file sent). Also what the record costs on the PC: noteSent of one file and of all the
run's files at once (the record rewritten through QSaveFile, which syncs it to disk), and keep() on
a later run (nothing to download, the record read and rewritten).

    bench/consolecheck.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 5) runs of the program, each the median of 21 checks; BENCH_RTTS="0 1 5"

The floor is the check's round trips times the RTT in the emulation's model: a download costs 4
(TYPE I, PASV, the data connection, RETR), a listing 4 (TYPE A, PASV, LIST, the data connection)."""
import os
import tempfile

import benchlib

FLOOR_RTTS = {"icon": 4, "avatar": 8}


def main():
    build, network, runs = benchlib.start(5)
    prog = os.path.join(build, "bench", "bench_consolecheck")
    rtts = benchlib.env_numbers("BENCH_RTTS", "0 1 5")
    rows = []
    with tempfile.TemporaryDirectory(prefix="bench_consolecheck.") as scratch:
        env = benchlib.qt_env(scratch)
        root = os.path.join(scratch, "root")
        benchlib.console_tree(root, "standard")
        for rtt in rtts:
            with benchlib.Peer(root, rtt_ms=rtt) as peer:
                results = [benchlib.run([prog, peer.port, root], env) for _ in range(runs)]
            rows.append((rtt, results))

    med = benchlib.med
    print("console check of a later run against the console emulation, median of %d runs of 21 checks each;" % runs)
    print("  %s; %s" % (network, benchlib.load_note()))
    print("  %-8s %-7s %6s %10s %10s %16s %16s %10s" % ("rtt ms", "run", "files", "check ms", "floor ms",
                                                           "noteSent 1 us", "noteSent all us", "keep us"))
    for rtt, results in rows:
        for kind in ("icon", "avatar"):
            print("  %-8d %-7s %6.0f %10.2f %10d %16.0f %16.0f %10.0f" % (
                rtt, kind, med(results, kind + "_files"), med(results, kind + "_check_ms"), FLOOR_RTTS[kind] * rtt,
                med(results, kind + "_note_sent_us"), med(results, kind + "_note_all_us"),
                med(results, kind + "_keep_us")))


if __name__ == "__main__":
    main()
