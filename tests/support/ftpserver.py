#!/usr/bin/python3
"""A real FTP server for Tolvane's tests (pyftpdlib).

Serves --root on 127.0.0.1 at a port the system picks, for one user with every
right, and prints "PORT <number>" on a line of its own once it listens. Every
command line it receives is appended to --log, one per line, as it arrives;
the argument of PASS is left out. Runs until it is terminated.
"""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    log = open(args.log, "a", encoding="utf-8", newline="\n")

    class RecordingHandler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log.write(("PASS" if cmd == "PASS" else line) + "\n")
            log.flush()
            return super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    RecordingHandler.authorizer = authorizer

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    server = FTPServer(("127.0.0.1", 0), RecordingHandler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
