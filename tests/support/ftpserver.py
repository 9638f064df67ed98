#!/usr/bin/python3
"""FTP server for the tests, on Debian's pyftpdlib.

Listens on 127.0.0.1 on a port the system picks and prints "READY <port>"
on stdout once it accepts connections. Ends when its parent process goes.
Run with /usr/bin/python3 (the system's Python holds pyftpdlib).
"""

import argparse
import logging
import os
import socket
import stat
import struct
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

PERMS = "elradfmwMT"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--root", required=True, help="folder served")
    p.add_argument("--user", action="append", default=[],
                   help="NAME:PASSWORD (the password may hold ':'); repeatable")
    p.add_argument("--anonymous", action="store_true", help="allow anonymous, read-write")
    p.add_argument("--dos-listing", action="store_true", help="LIST answers in DOS style")
    p.add_argument("--throttle", type=int, default=0, help="data bytes per second, both ways")
    p.add_argument("--idle-timeout", type=int, default=0,
                   help="seconds of control idle before 421 and close")
    p.add_argument("--drop-data-after", type=int, default=-1,
                   help="close each data connection after N bytes sent")
    p.add_argument("--split-replies", action="store_true",
                   help="write every reply in several pieces, 20 ms apart")
    p.add_argument("--refuse-port", type=int, nargs="?", const=500, default=0, metavar="CODE",
                   help="answer PORT and EPRT with CODE (500)")
    p.add_argument("--refuse-pasv", type=int, nargs="?", const=550, default=0, metavar="CODE",
                   help="answer PASV and EPSV with CODE (550)")
    p.add_argument("--reset-on", metavar="VERB",
                   help="the first session sending VERB is cut with a TCP reset, once")
    p.add_argument("--refuse-rest", action="store_true", help="answer REST with 502")
    p.add_argument("--transcript", help="file receiving every command line, one per line")
    p.add_argument("--verbose", action="store_true", help="pyftpdlib's log on stderr")
    return p.parse_args()


def dos_line(name, st):
    t = time.localtime(st.st_mtime)
    date = time.strftime("%m-%d-%y", t)
    hour = t.tm_hour % 12 or 12
    clock = "%02d:%02d%s" % (hour, t.tm_min, "PM" if t.tm_hour >= 12 else "AM")
    # Date in columns 1-8, time in 11-17, <DIR> in 25-29 or the size ending
    # in column 38, the name from column 40.
    if stat.S_ISDIR(st.st_mode):
        return "%-8s  %-7s       <DIR>          %s\r\n" % (date, clock, name)
    return "%-8s  %-7s%21d %s\r\n" % (date, clock, st.st_size, name)


class DosFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        for basename in listing:
            try:
                st = self.lstat(os.path.join(basedir, basename))
            except OSError:
                if ignore_err:
                    continue
                raise
            yield dos_line(basename, st).encode("utf8", self.cmd_channel.unicode_errors)


def make_dtp_handler(args):
    base = ThrottledDTPHandler if args.throttle > 0 else DTPHandler

    class TestDTPHandler(base):
        drop_after = args.drop_data_after

        def send(self, data):
            if self.drop_after < 0:
                return super().send(data)
            left = self.drop_after - self.tot_bytes_sent
            if left <= 0:
                # Cut the connection as a broken transfer does: the server
                # then answers 426.
                self.handle_close()
                return 0
            return super().send(data[:left])

    if args.throttle > 0:
        TestDTPHandler.read_limit = args.throttle
        TestDTPHandler.write_limit = args.throttle
    return TestDTPHandler


def make_ftp_handler(args, transcript):
    reset_done = []

    class TestFTPHandler(FTPHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            self._pieces = []
            self._piece_timer = None
            self._close_after_pieces = False
            self._idle_call = None

        # Our own idle watch: pyftpdlib's loses its deadline once reset.
        def handle(self):
            super().handle()
            self._arm_idle()

        def _arm_idle(self):
            if args.idle_timeout <= 0 or self._closed:
                return
            if self._idle_call is not None and not self._idle_call.cancelled:
                self._idle_call.cancel()
            self._idle_call = self.ioloop.call_later(args.idle_timeout, self._idle_expired,
                                                     _errback=self.handle_error)

        def _idle_expired(self):
            self._idle_call = None
            if self._closed:
                return
            if self.data_channel is not None:
                self._arm_idle()
                return
            self.respond("421 Control connection timed out.")
            self.close_when_done()

        def _on_dtp_close(self):
            super()._on_dtp_close()
            self._arm_idle()

        def close(self):
            if self._idle_call is not None and not self._idle_call.cancelled:
                self._idle_call.cancel()
            self._idle_call = None
            super().close()

        def pre_process_command(self, line, cmd, arg):
            if transcript is not None:
                transcript.write(line + "\n")
                transcript.flush()
            if args.reset_on and cmd == args.reset_on.upper() and not reset_done:
                reset_done.append(True)
                # Linger 0: close() sends RST instead of FIN.
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
                self.close()
                return
            self._arm_idle()
            return super().pre_process_command(line, cmd, arg)

        def ftp_SYST(self, line):
            if args.dos_listing:
                self.respond("215 Windows_NT")
            else:
                super().ftp_SYST(line)

        def ftp_PORT(self, line):
            if args.refuse_port:
                self.respond("%d PORT refused." % args.refuse_port)
            else:
                super().ftp_PORT(line)

        def ftp_EPRT(self, line):
            if args.refuse_port:
                self.respond("%d EPRT refused." % args.refuse_port)
            else:
                super().ftp_EPRT(line)

        def ftp_PASV(self, line):
            if args.refuse_pasv:
                self.respond("%d Permission denied." % args.refuse_pasv)
            else:
                super().ftp_PASV(line)

        def ftp_EPSV(self, line):
            if args.refuse_pasv:
                self.respond("%d Permission denied." % args.refuse_pasv)
            else:
                super().ftp_EPSV(line)

        def ftp_REST(self, line):
            if args.refuse_rest:
                self.respond("502 REST not implemented.")
            else:
                super().ftp_REST(line)

        # Split replies: "22", "0 text\r", "\n", one piece per write.
        def push(self, s):
            if not args.split_replies:
                return super().push(s)
            pieces = [s[:2], s[2:-1], s[-1:]]
            self._pieces.extend(x for x in pieces if x)
            if self._piece_timer is None:
                self._send_piece()

        def _send_piece(self):
            self._piece_timer = None
            if self._closed:
                return
            if not self._pieces:
                if self._close_after_pieces:
                    FTPHandler.close_when_done(self)
                return
            FTPHandler.push(self, self._pieces.pop(0))
            self._piece_timer = self.ioloop.call_later(0.02, self._send_piece,
                                                       _errback=self.handle_error)

        def close_when_done(self):
            if args.split_replies and (self._pieces or self._piece_timer is not None):
                self._close_after_pieces = True
                return
            super().close_when_done()

    return TestFTPHandler


def main():
    args = parse_args()
    logging.basicConfig(stream=sys.stderr,
                        level=logging.DEBUG if args.verbose else logging.WARNING)

    authorizer = DummyAuthorizer()
    root = os.path.abspath(args.root)
    for spec in args.user:
        name, sep, password = spec.partition(":")
        if not sep:
            sys.exit("--user wants NAME:PASSWORD")
        authorizer.add_user(name, password, root, perm=PERMS)
    if args.anonymous:
        authorizer.add_anonymous(root, perm=PERMS)

    transcript = open(args.transcript, "a", encoding="utf8") if args.transcript else None

    handler = make_ftp_handler(args, transcript)
    handler.authorizer = authorizer
    handler.dtp_handler = make_dtp_handler(args)
    handler.banner = "Test server ready."
    # sendfile() would bypass the byte count of --drop-data-after.
    if args.drop_data_after >= 0:
        handler.use_sendfile = False
    if args.dos_listing:
        handler.abstracted_fs = DosFS
    handler.timeout = 0

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]

    parent = os.getppid()

    def parent_gone():
        if os.getppid() != parent:
            os._exit(0)

    server.ioloop.call_every(0.5, parent_gone)
    print("READY %d" % port, flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
