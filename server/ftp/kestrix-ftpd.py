#!/usr/bin/python3
"""Serves a Kestrix data folder's FTP root read-only with pyftpdlib.

The download account is read from the data folder's config.json (keys
ftp.user, ftp.password), so the password never appears on a command line.

usage: kestrix-ftpd.py --data DIR [--host 127.0.0.1] [--port N] [--port-file FILE]
Port 0 takes a free port; --port-file receives the port actually used.
"""
import argparse
import json
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=None)
    parser.add_argument("--port-file")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()

    with open(os.path.join(args.data, "config.json"), encoding="utf-8") as f:
        ftp = json.load(f).get("ftp", {})
    user = ftp.get("user", "")
    password = ftp.get("password", "")
    if not user or not password:
        sys.exit("kestrix-ftpd: config.json has no ftp user and password")
    port = args.port if args.port is not None else int(ftp.get("port", 2121))

    root = os.path.join(args.data, "ftp")
    os.makedirs(os.path.join(root, "zorvane-www", "admin"), exist_ok=True)

    authorizer = DummyAuthorizer()
    # e: change folder, l: list, r: retrieve. Nothing can be written.
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "Kestrix engine database server ready."

    logging.basicConfig(level=logging.WARNING if args.quiet else logging.INFO)
    server = FTPServer((args.host, port), handler)
    server.max_cons = 64
    actual = server.socket.getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % actual)
        os.replace(tmp, args.port_file)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        server.close_all()


if __name__ == "__main__":
    main()
