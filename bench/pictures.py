#!/usr/bin/python3
"""Peak memory (VmHWM) of the whole process from picking pictures to the end of their run, at the
sizes people pick: each picture's size read as the editor reads it, its preview made and kept, then
the confirm dialog's run against the console emulation. Icons, backgrounds and avatars of 3840x2160,
7680x4320 and 8192x8192 (the largest accepted), each as a PNG and as a baseline JPEG, and a normal
icon run (a 1024x1024 icon and a 2048x2048 background).

    bench/pictures.py [BUILD]     builds bench_tools in BUILD (default build/) first
    BENCH_RUNS (default 1) runs of each; BENCH_SIZES (default "3840x2160 7680x4320 8192x8192")
Pictures are seeded plasmas with noise, made once and kept in BUILD/bench/pictures; one larger than
7680x4320 is that plasma resized, as ImageMagick's plasma takes very long at such sizes."""
import os
import shutil
import subprocess
import tempfile

import benchlib

APPMETA = os.path.join("user", "appmeta")
TITLE = "CUSA00001"
ACCOUNT = "0x10000001"
AIM_MIB = 250


def as_jpeg(png):
    """A baseline JPEG (quality 90) of a PNG, kept beside it."""
    path = png[:-4] + ".jpg"
    if not os.path.exists(path):
        subprocess.run([benchlib.CONVERT, png, "-quality", "90", "-interlace", "none", "JPEG:" + path + ".part"],
                       check=True)
        os.rename(path + ".part", path)
    return path


def source(build, size):
    """The plasma of that size, kept; past 7680x4320 the 7680x4320 one resized to it."""
    width, height = (int(v) for v in size.split("x"))
    if width * height <= 7680 * 4320:
        return benchlib.picture(build, size, 13)
    path = os.path.join(build, "bench", "pictures", "plasma_%s_13.png" % size)
    if not os.path.exists(path):
        subprocess.run([benchlib.CONVERT, benchlib.picture(build, "7680x4320", 13), "-resize", size + "!",
                        "PNG24:" + path + ".part"], check=True)
        os.rename(path + ".part", path)
    return path


def main():
    build, network, runs = benchlib.start(1)
    sizes = os.environ.get("BENCH_SIZES", "3840x2160 7680x4320 8192x8192").split()
    prog = os.path.join(build, "bench", "bench_pictures_orvelle")
    with tempfile.TemporaryDirectory(prefix="bench_pictures.") as scratch:
        env = benchlib.qt_env(scratch)
        template = os.path.join(scratch, "template")
        benchlib.console_tree(template, "standard")
        root = os.path.join(scratch, "root")
        shutil.copytree(template, root)
        cases = [("normal run: 1024 icon + 2048 background, PNG", "icon",
                  benchlib.picture(build, "1024x1024", 7), benchlib.picture(build, "2048x2048", 11))]
        for size in sizes:
            png = source(build, size)
            for kind, path in (("PNG", png), ("JPEG", as_jpeg(png))):
                cases.append(("%s icon, %s" % (size, kind), "icon", path, ""))
                cases.append(("%s background, %s" % (size, kind), "icon", "", path))
                cases.append(("%s avatar, %s" % (size, kind), "avatar", path, None))
        rows = []
        with benchlib.Peer(root) as peer:
            for what, mode, first, second in cases:
                results = []
                for _ in range(runs):
                    shutil.rmtree(os.path.join(root, APPMETA, TITLE), ignore_errors=True)
                    shutil.copytree(os.path.join(template, APPMETA, TITLE), os.path.join(root, APPMETA, TITLE))
                    if mode == "icon":
                        cmd = [prog, peer.port, "icon", TITLE, first, second]
                    else:
                        cmd = [prog, peer.port, "avatar", ACCOUNT, first]
                    results.append(benchlib.run(cmd, env))
                rows.append((what, results))

    med = benchlib.med
    print("peak memory from picking to the end of the run, median of %d run(s) each (offscreen); %s; %s"
          % (runs, network, benchlib.load_note()))
    print("  %-48s %9s %9s %13s %9s" % ("case", "pick ms", "run ms", "pick peak MiB", "peak MiB"))
    for what, results in rows:
        peak = med(results, "peak_kib") / 1024
        print("  %-48s %9.0f %9.0f %13.1f %9.1f%s" % (what, med(results, "pick_ms"), med(results, "run_ms"),
                                                      med(results, "pick_peak_kib") / 1024, peak,
                                                      "" if peak < AIM_MIB else "  over %d MiB" % AIM_MIB))
    print("  aim: every peak under %d MiB" % AIM_MIB)


if __name__ == "__main__":
    main()
