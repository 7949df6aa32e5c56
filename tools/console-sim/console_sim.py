#!/usr/bin/python3
"""A console to try Orvelle against: the demo tree over the payload's FTP, avatars over HTTP.

    console_sim.py [--dir DIR] [--port 2121] [--http-port 0] [--log FILE] [fault switches]

Builds the demo console tree afresh into DIR/console (DIR defaults to a temporary folder, removed
on exit), the original avatars into DIR/http, and serves them with the servers the tests use
(tests/fixtures/console_ftpd.py): FTP with the payload's emulation, fault switches included, and
HTTP for the avatar URLs in the profile records. The HTTP server answers an address it has no
file for, such as /avatar_xl/missing.png, with a 404 page. The demo accounts: 0x20000001 has an
original avatar on that server, 0x20000002 has no profile record (Orvelle gives it the
placeholder), 0x20000003 has the record a rename leaves (no original avatar). Prints

    FTP 127.0.0.1:<port>
    HTTP http://127.0.0.1:<port>/
    READY <ftp port>

and runs until killed.
"""

import argparse
import os
import shutil
import sys
import tempfile

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures")
sys.path.insert(0, os.path.normpath(FIXTURES))

import console_ftpd  # noqa: E402
import console_tree  # noqa: E402


def main(argv=None):
    p = argparse.ArgumentParser(description="Serves a demo console over FTP and its original avatars over HTTP.")
    p.add_argument("--dir", help="where the console tree goes (default: a temporary folder)")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=2121, help="FTP port; 0 picks a free one")
    p.add_argument("--http-port", type=int, default=0, help="HTTP port; 0 picks a free one")
    p.add_argument("--log", help="append '<connection> <command line>' for every FTP command received")
    console_ftpd.add_fault_arguments(p)
    args = p.parse_args(argv)

    temporary = None if args.dir else tempfile.mkdtemp(prefix="console-sim-")
    base = os.path.abspath(args.dir or temporary)
    root, http_dir = os.path.join(base, "console"), os.path.join(base, "http")
    try:
        # The profile records name the HTTP server's address, so it listens before the tree is built.
        shutil.rmtree(http_dir, ignore_errors=True)
        os.makedirs(http_dir)
        web = console_ftpd.AvatarHttpServer(http_dir, args.host, args.http_port)
        http_base = web.base
        console_tree.build("demo", root, http_base=http_base, http_dir=http_dir)
        ftp = console_ftpd.ConsoleFtpServer(root, args.host, args.port, console_ftpd.faults_from(args), args.log)
    except (OSError, ValueError) as e:
        print("console_sim: %s" % e, file=sys.stderr)
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)
        return 2

    web.start()
    console_ftpd.exit_on_sigterm()
    print("FTP %s:%d" % (args.host, ftp.port))
    print("HTTP %s/" % http_base)
    print("READY %d" % ftp.port, flush=True)
    try:
        ftp.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        ftp.close()
        web.server_close()
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
