#!/usr/bin/python3
"""Icon run benchmark: the confirm dialog's whole run (validation, conversion into every variant
the title folder holds, upload) against the console emulation on loopback, and the same
conversion done with ImageMagick's command line, one convert per output name, in the same run.

    bench/iconrun.py [BUILD]          BENCH_RUNS (default 3) runs of each case

Cases, from a 1024x1024 icon and a 2048x2048 picture (seeded plasma with noise, so PNG and DXT1
have photo-like work):
  A  CUSA00001 of the standard tree (icon0, icon0_01..41 as .png and .dds, pic0/pic1 as .png and
     .dds), icon and picture
  B  a title holding only icon0.png and icon0.dds, icon only
  C  CUSA00001, icon only
Every run gets a fresh copy of the title folder, since a run overwrites it."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
PYTHON = "/usr/bin/python3"
CONVERT = "/usr/bin/convert"  # ImageMagick's; another convert may come first on PATH
APPMETA = os.path.join("user", "appmeta")
FULL, ICON_ONLY = "CUSA00001", "CUSA09999"
ICON_NAME = re.compile(r"^icon0(_\d\d)?\.(png|dds)$")
PICTURE_NAME = re.compile(r"^pic[01]\.(png|dds)$")


def wait_rusage(proc):
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage


def run(cmd, env):
    """Runs bench_iconrun_orvelle: its RESULT values, plus its peak memory from rusage."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=err)
        usage = wait_rusage(proc)
        out.seek(0)
        text = out.read().decode(errors="replace")
        if proc.returncode != 0:
            err.seek(0)
            sys.exit("%s failed (%s):\n%s%s" % (os.path.basename(cmd[0]), proc.returncode, text[-4000:],
                                                 err.read().decode(errors="replace")))
    lines = [l for l in text.splitlines() if l.startswith("RESULT ")]
    if not lines:
        sys.exit("%s printed no RESULT line" % cmd[0])
    values = {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", lines[-1])}
    values["maxrss_kib"] = float(usage.ru_maxrss)
    return values


def make_picture(path, size, seed):
    subprocess.run([CONVERT, "-size", size, "-seed", str(seed), "plasma:fractal", "-attenuate", "0.3", "+noise",
                    "Gaussian", "PNG24:" + path], check=True)


class Peer:
    """console_ftpd.py over a console tree, logging every command; stopped with SIGTERM."""

    def __init__(self, root, log):
        self.log = log
        self.proc = subprocess.Popen([PYTHON, os.path.join(FIXTURES, "console_ftpd.py"), "--root", root, "--port",
                                      "0", "--log", log], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("READY "):
            self.stop()
            sys.exit("console_ftpd.py did not start: %r" % line)
        self.port = line.split()[1]

    def stores(self):
        with open(self.log, encoding="utf-8", errors="surrogateescape") as f:
            return sum(1 for line in f if line.split(" ", 2)[1:2] == ["STOR"])

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def fresh_titles(template, root):
    for title in (FULL, ICON_ONLY):
        shutil.rmtree(os.path.join(root, APPMETA, title), ignore_errors=True)
    shutil.copytree(os.path.join(template, APPMETA, FULL), os.path.join(root, APPMETA, FULL))
    os.makedirs(os.path.join(root, APPMETA, ICON_ONLY))
    for name in ("icon0.png", "icon0.dds"):
        shutil.copy(os.path.join(template, APPMETA, FULL, name), os.path.join(root, APPMETA, ICON_ONLY, name))


def cli_pipeline(folder, icon, picture, out):
    """One convert per output name the title folder holds; wall seconds, commands, peak KiB of one."""
    commands = []
    for name in sorted(os.listdir(folder)):
        if ICON_NAME.match(name):
            source, size = icon, "512x512!"
        elif PICTURE_NAME.match(name):
            source, size = picture, "1920x1080!"
        else:
            continue
        target = os.path.join(out, name)
        if name.endswith(".png"):
            commands.append([CONVERT, source, "-filter", "Lanczos", "-resize", size, "PNG24:" + target])
        else:
            commands.append([CONVERT, source, "-filter", "Lanczos", "-resize", size, "-define",
                             "dds:compression=dxt1", target])
    peak = 0
    start = time.perf_counter()
    for cmd in commands:
        proc = subprocess.Popen(cmd)
        peak = max(peak, wait_rusage(proc).ru_maxrss)
        if proc.returncode != 0:
            sys.exit("%s failed" % " ".join(cmd))
    return time.perf_counter() - start, len(commands), peak


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(os.environ.get("BENCH_RUNS", "3"))
    prog = os.path.join(build, "bench", "bench_iconrun_orvelle")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false")
    with tempfile.TemporaryDirectory(prefix="bench_iconrun.") as scratch:
        env["XDG_RUNTIME_DIR"] = scratch  # Qt asks for one; offscreen needs nothing in it
        icon = os.path.join(scratch, "icon_1024x1024.png")
        picture = os.path.join(scratch, "picture_2048x2048.png")
        make_picture(icon, "1024x1024", 7)
        make_picture(picture, "2048x2048", 11)
        template = os.path.join(scratch, "template")
        subprocess.run([PYTHON, os.path.join(FIXTURES, "console_tree.py"), "--preset", "standard", template],
                       check=True)
        root = os.path.join(scratch, "root")
        shutil.copytree(template, root)
        fresh_titles(template, root)

        cases = {
            "A": ("full title, icon + picture", FULL, icon, picture),
            "B": ("icon-only title, icon only", ICON_ONLY, icon, ""),
            "C": ("full title, icon only", FULL, icon, ""),
        }
        results = {key: [] for key in cases}
        stores = {}
        peer = Peer(root, os.path.join(scratch, "commands.log"))
        try:
            for rep in range(runs + 1):  # the first round warms the page cache and is not counted
                for key, (_, title, ic, bg) in cases.items():
                    fresh_titles(template, root)
                    before = peer.stores()
                    values = run([prog, peer.port, title, ic, bg], env)
                    stores[key] = peer.stores() - before
                    if rep > 0:
                        results[key].append(values)
        finally:
            peer.stop()

        cli_out = os.path.join(scratch, "cli")
        os.makedirs(cli_out)
        cli_seconds, cli_files, cli_peak = cli_pipeline(os.path.join(template, APPMETA, FULL), icon, picture,
                                                        cli_out)

    def med(key, field):
        return statistics.median(r[field] for r in results[key])

    print("icon run against the console emulation on loopback, median of %d runs each (offscreen):" % runs)
    print("  %-34s %5s %9s %11s %11s %9s %9s" % ("case", "files", "total ms", "validation", "conversion", "upload",
                                                 "peak MiB"))
    for key, (what, _, _, _) in cases.items():
        print("  %-34s %5d %9.0f %11.0f %11.0f %9.0f %9.1f"
              % (key + "  " + what, stores[key], med(key, "total_ms"), med(key, "validation_ms"),
                 med(key, "conversion_ms"), med(key, "upload_ms"), med(key, "maxrss_kib") / 1024))
    print("  %-34s %5d %9s %11s %11.0f %9s %9.1f" % ("CLI convert, full title, icon + pic", cli_files, "", "",
                                                     cli_seconds * 1000, "", cli_peak / 1024))
    if stores["A"] != cli_files:
        print("  note: the CLI made %d files, Orvelle sent %d" % (cli_files, stores["A"]))
    print("  conversion of A / CLI pipeline: %.3fx (aim <= 0.2x)" % (med("A", "conversion_ms") / (cli_seconds * 1000)))
    print("  total C / total B:              %.2fx (aim <= 1.5x)" % (med("C", "total_ms") / med("B", "total_ms")))
    print("  peak memory of A:               %.1f MiB (aim < 250 MiB)" % (med("A", "maxrss_kib") / 1024))


if __name__ == "__main__":
    main()
