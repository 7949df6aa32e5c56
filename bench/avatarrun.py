#!/usr/bin/python3
"""Avatar run benchmark: the confirm dialog's avatar run (the 440x440 PNG and the 64, 128, 260 and
440 DXT1 DDS files made from a 2048x2048 picture, then sent into an account's folder) against the
console emulation, next to ImageMagick's command line making the same five files, in the same run.

    bench/avatarrun.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 5) runs of each

Orvelle's conversion runs from the login to the last DDS, with the bars' pauses left out (the
conversion's animation is a fixed 1 s of them: 100 values of 10 ms); a second row has them on.
The command line, each timed as a whole:
  five converts  one convert per output, as a user's script would make them
  one convert    a single convert decoding the picture once and writing all five (+clone ... -write)"""
import os
import shutil
import tempfile

import benchlib

CONVERT = benchlib.CONVERT
ACCOUNT = "0x10000001"
SIZES = (64, 128, 260, 440)


def five_converts(picture, out):
    commands = [[CONVERT, picture, "-filter", "Lanczos", "-resize", "440x440!", "PNG24:" + os.path.join(out,
                                                                                                         "avatar.png")]]
    for size in SIZES:
        commands.append([CONVERT, picture, "-filter", "Lanczos", "-resize", "%dx%d!" % (size, size), "-define",
                         "dds:compression=dxt1", os.path.join(out, "avatar%d.dds" % size)])
    return commands


def one_convert(picture, out):
    cmd = [CONVERT, picture, "-filter", "Lanczos", "-define", "dds:compression=dxt1",
           "(", "+clone", "-resize", "440x440!", "-write", "PNG24:" + os.path.join(out, "avatar.png"), "+delete", ")"]
    for size in SIZES:
        cmd += ["(", "+clone", "-resize", "%dx%d!" % (size, size), "-write", os.path.join(out, "avatar%d.dds" % size),
                "+delete", ")"]
    return [cmd + ["null:"]]


def main():
    build, network, runs = benchlib.start(5)
    prog = os.path.join(build, "bench", "bench_avatarrun_orvelle")
    with tempfile.TemporaryDirectory(prefix="bench_avatarrun.") as scratch:
        env = benchlib.qt_env(scratch)
        picture = benchlib.picture(build, "2048x2048", 11)
        root = os.path.join(scratch, "root")
        benchlib.console_tree(root, "standard")
        results = {"orvelle": [], "paused": [], "five": [], "one": []}
        out = os.path.join(scratch, "cli")
        with benchlib.Peer(root) as peer:
            for rep in range(runs + 1):  # the first round warms the page cache and is not counted
                rows = {
                    "orvelle": lambda: benchlib.run([prog, peer.port, ACCOUNT, picture, "0"], env),
                    "paused": lambda: benchlib.run([prog, peer.port, ACCOUNT, picture, "10"], env),
                    "five": lambda: benchlib.timed(five_converts(picture, out)),
                    "one": lambda: benchlib.timed(one_convert(picture, out)),
                }
                for key, measure in rows.items():
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    values = measure()
                    if rep > 0:
                        results[key].append(values)

    med = benchlib.med
    o, p = results["orvelle"], results["paused"]
    print("avatar run from a 2048x2048 picture against the console emulation, median of %d runs each (offscreen);"
          % runs)
    print("  %s; %s" % (network, benchlib.load_note()))
    print("  %-44s %9s %11s %9s %9s" % ("", "total ms", "conversion", "upload", "peak MiB"))
    print("  %-44s %9.0f %11.0f %9.0f %9.1f" % ("orvelle, pauses left out", med(o, "total_ms"), med(o, "conversion_ms"),
                                                med(o, "upload_ms"), med(o, "maxrss_kib") / 1024))
    print("  %-44s %9.0f %11.0f %9.0f %9.1f" % ("orvelle, 10 ms pauses (as users see it)", med(p, "total_ms"),
                                                med(p, "conversion_ms"), med(p, "upload_ms"),
                                                med(p, "maxrss_kib") / 1024))
    for key, what in (("five", "command line: five converts"), ("one", "command line: one convert, five outputs")):
        print("  %-44s %9s %11.0f %9s %9.1f" % (what, "", med(results[key], "ms"), "", med(results[key], "peak") / 1024))
    conv = med(o, "conversion_ms")
    print("  conversion / five converts: %.3fx; / one convert: %.3fx (aim <= 0.3x)"
          % (conv / med(results["five"], "ms"), conv / med(results["one"], "ms")))
    print("  peak memory: %.1f MiB (aim < 200 MiB)" % (med(o, "maxrss_kib") / 1024))
    print("  every conversion, ms: orvelle %s; five converts %s; one convert %s" % (
        " ".join("%.0f" % r["conversion_ms"] for r in o), " ".join("%.0f" % r["ms"] for r in results["five"]),
        " ".join("%.0f" % r["ms"] for r in results["one"])))


if __name__ == "__main__":
    main()
