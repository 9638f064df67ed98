#!/usr/bin/python3
"""FTP server for the tests, on Debian's pyftpdlib.

Listens on 127.0.0.1 on a port the system picks and prints "READY <port>"
on stdout once it accepts connections. Ends when its parent process goes.
Run with /usr/bin/python3 (the system's Python holds pyftpdlib).
"""

import argparse
import codecs
import logging
import os
import socket
import random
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
    p.add_argument("--close-on", metavar="VERB",
                   help="the first session sending VERB is closed without a reply, once")
    p.add_argument("--refuse-rest", action="store_true", help="answer REST with 502")
    p.add_argument("--refuse-rnto", type=int, default=0, metavar="CODE",
                   help="answer RNTO with CODE, nothing renamed")
    # Misbehaviours of hostile or broken servers.
    p.add_argument("--silent-greeting", action="store_true",
                   help="accept connections but never send the greeting")
    p.add_argument("--silent-after-greeting", action="store_true",
                   help="send the greeting, then answer nothing")
    p.add_argument("--endless-greeting", action="store_true",
                   help="a multi-line greeting whose last line never comes")
    p.add_argument("--long-greeting", type=int, default=0,
                   help="a greeting of N bytes without a line end")
    p.add_argument("--pasv-reply", help="the text PASV is answered with")
    p.add_argument("--size-reply", help="the text SIZE is answered with")
    p.add_argument("--close-in-226", action="store_true",
                   help="after a RETR's data: '226 Tran', control closed, data closed later")
    p.add_argument("--mark-on-connect", action="store_true",
                   help="PORT answered at once but connected only by the transfer, "
                   "whose 150 comes once its data connection is up")
    p.add_argument("--die-in-list", type=int, default=-1, metavar="BYTES",
                   help="after n bytes of a LIST the whole session dies, no reply")
    p.add_argument("--list-line", action="append", default=[],
                   help="a line added to every LIST (backslash escapes: \\x00, \\t)")
    p.add_argument("--long-list-line", type=int, default=0,
                   help="LIST sends a line of N bytes without a line end")
    p.add_argument("--stall", metavar="VERB",
                   help="the first VERB after a TYPE I is answered late (--stall-seconds), once")
    p.add_argument("--stall-seconds", type=float, default=4.0)
    p.add_argument("--chaos", type=int, default=-1,
                   help="seed of random faults in transfer sessions (see ChaosPlan)")
    p.add_argument("--chaos-rate", type=float, default=0.05,
                   help="chance of each fault at each point it can strike")
    p.add_argument("--transcript", help="file receiving every command line, one per line")
    p.add_argument("--as-user", metavar="UID:GID",
                   help="serve as this user once listening (the transcript is open already), "
                   "so that file permissions refuse what they refuse that user")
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


def escaped_bytes(text):
    """'victim.txt\\x00.bin' -> b'victim.txt\\x00.bin' (escapes of the command line)."""
    return codecs.decode(text, "unicode_escape").encode("latin-1")


# Names a hostile server lists: NUL and control characters, paths that climb
# out, separators, bytes that are no UTF-8, a size no 64-bit number holds.
HOSTILE_LIST_LINES = [
    b"-rw-r--r--   1 owner    group        10 Jan 01 12:00 evil\x00.bin",
    b"-rw-r--r--   1 owner    group        10 Jan 01 12:00 ../../escape.bin",
    b"-rw-r--r--   1 owner    group        10 Jan 01 12:00 /etc/absolute.bin",
    b"-rw-r--r--   1 owner    group        10 Jan 01 12:00 tab\there.bin",
    b"-rw-r--r--   1 owner    group        10 Jan 01 12:00 bell\x07.bin",
    b"-rw-r--r--   1 owner    group        10 Jan 01 12:00 \xff\xfe.bin",
    b"-rw-r--r--   1 owner    group 99999999999999999999 Jan 01 12:00 huge.bin",
    b"drwxr-xr-x   2 owner    group      4096 Jan 01 12:00 ..",
    b"drwxr-xr-x   2 owner    group      4096 Jan 01 12:00 ../up",
]


def make_fs(args, chaos):
    base = DosFS if args.dos_listing else AbstractedFS
    extra = [escaped_bytes(x) for x in args.list_line]

    class TestFS(base):
        def format_list(self, basedir, listing, ignore_err=True):
            for line in base.format_list(self, basedir, listing, ignore_err):
                yield line
            for line in extra:
                yield line + b"\r\n"
            if chaos is not None:
                for line in chaos.hostile_lines():
                    yield line + b"\r\n"
            if args.long_list_line > 0:
                left = args.long_list_line
                while left > 0:
                    piece = min(left, 65536)
                    yield b"x" * piece
                    left -= piece

    return TestFS


class ChaosPlan:
    """Seeded faults for sessions that transfer files (those that have sent
    TYPE I), so that the browsing session stays usable: data connections cut
    part way, replies stalled or cut with the control connection, 421 and
    close, PORT refused, hostile names in listings."""

    FAULTS = ("drop-data", "stall", "cut-reply", "421", "refuse-port")

    def __init__(self, seed, rate):
        self.random = random.Random(seed)
        self.rate = rate
        self.counts = {}

    def strikes(self, fault):
        if self.random.random() < self.rate:
            self.counts[fault] = self.counts.get(fault, 0) + 1
            return True
        return False

    def hostile_lines(self):
        if self.random.random() < 0.5:
            return self.random.sample(HOSTILE_LIST_LINES, 3)
        return []


def make_dtp_handler(args, chaos):
    base = ThrottledDTPHandler if args.throttle > 0 else DTPHandler

    class TestDTPHandler(base):
        drop_after = args.drop_data_after

        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            if chaos is not None and self.cmd_channel._chaos_session and chaos.strikes("drop-data"):
                self.drop_after = chaos.random.randint(0, 4096)

        def close(self):
            channel = self.cmd_channel
            if (args.close_in_226 and not self._closed and self.transfer_finished
                    and getattr(self, "cmd", None) == "RETR"
                    and not channel._closed and not getattr(self, "_cut", False)):
                # The control connection goes inside the closing reply, the
                # data connection a little later.
                self._cut = True
                FTPHandler.push(channel, "226 Tran")
                channel.initiate_send()
                channel.close()
                self.ioloop.call_later(0.5, lambda: base.close(self), _errback=self.handle_error)
                return
            super().close()

        def send(self, data):
            if args.die_in_list >= 0 and getattr(self, "cmd", None) == "LIST":
                left = args.die_in_list - self.tot_bytes_sent
                if left <= 0:
                    # The server dies: both connections go, no reply.
                    channel = self.cmd_channel
                    self.handle_close()
                    if not channel._closed:
                        channel.close()
                    return 0
                return super().send(data[:left])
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


def make_ftp_handler(args, transcript, chaos):
    reset_done = []
    close_done = []
    stall_done = []

    class TestFTPHandler(FTPHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, **kw)
            self._pieces = []
            self._piece_timer = None
            self._close_after_pieces = False
            self._idle_call = None
            self._chaos_session = False
            self._binary = False
            self._stream_left = 0

        # Our own idle watch: pyftpdlib's loses its deadline once reset.
        def handle(self):
            if args.silent_greeting:
                return
            if args.endless_greeting:
                self._endless_line()
                return
            if args.long_greeting > 0:
                FTPHandler.push(self, "220 ")
                self._stream_left = args.long_greeting
                self._stream_piece()
                return
            super().handle()
            self._arm_idle()

        def _endless_line(self):
            if self._closed:
                return
            FTPHandler.push(self, "220-and there is more to say\r\n")
            self.ioloop.call_later(0.1, self._endless_line, _errback=self.handle_error)

        def _stream_piece(self):
            if self._closed or self._stream_left <= 0:
                return
            piece = min(self._stream_left, 65536)
            self._stream_left -= piece
            FTPHandler.push(self, "x" * piece)
            self.ioloop.call_later(0.01, self._stream_piece, _errback=self.handle_error)

        def found_terminator(self):
            if args.silent_after_greeting or args.silent_greeting:
                self._in_buffer = []
                self._in_buffer_len = 0
                return
            super().found_terminator()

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
            if args.close_on and cmd == args.close_on.upper() and not close_done:
                close_done.append(True)
                self.close()  # a FIN, and no reply
                return
            self._arm_idle()
            if cmd == "TYPE":
                self._binary = arg.upper().startswith("I")
            if (args.stall and cmd == args.stall.upper() and self._binary
                    and not stall_done):
                stall_done.append(True)
                self.ioloop.call_later(args.stall_seconds, lambda: self._late(line, cmd, arg),
                                       _errback=self.handle_error)
                return None
            if cmd == "TYPE" and arg.upper().startswith("I"):
                self._chaos_session = chaos is not None
            if self._chaos_session and cmd in ("PASV", "PORT", "RETR", "STOR", "SIZE", "REST"):
                if chaos.strikes("421"):
                    self.respond("421 Service not available, closing control connection.")
                    self.close_when_done()
                    return None
                if chaos.strikes("cut-reply"):
                    FTPHandler.push(self, "2")
                    self.initiate_send()
                    self.close()
                    return None
                if chaos.strikes("stall"):
                    # Answered late: a second or two, now and then past
                    # the client's command time-out.
                    delay = chaos.random.choice((1.0, 2.0, 6.0))
                    self.ioloop.call_later(
                        delay, lambda: self._late(line, cmd, arg), _errback=self.handle_error)
                    return None
            return super().pre_process_command(line, cmd, arg)

        def _late(self, line, cmd, arg):
            if not self._closed:
                FTPHandler.pre_process_command(self, line, cmd, arg)

        def respond(self, resp, logfun=None):
            if getattr(self, "_hold_mark", False) and resp.startswith("150 "):
                self._held_mark = resp
                return
            if getattr(self, "_swallow_connected", False) and resp.startswith("200 Active"):
                self._swallow_connected = False
                return
            if logfun is None:
                return super().respond(resp)
            return super().respond(resp, logfun)

        def _make_eport(self, ip, port):
            if args.mark_on_connect and not getattr(self, "_connecting_now", False):
                self._pending_eport = (ip, port)
                self.respond("200 PORT command successful.")
                return
            super()._make_eport(ip, port)

        def _connect_pending_eport(self):
            pending = getattr(self, "_pending_eport", None)
            if pending is None or self.data_channel is not None:
                return
            self._pending_eport = None
            self._connecting_now = True
            self._swallow_connected = True
            try:
                super()._make_eport(*pending)
            finally:
                self._connecting_now = False

        def _held_transfer(self, verb, path):
            if args.mark_on_connect:
                self._connect_pending_eport()
            self._hold_mark = args.mark_on_connect and self.data_channel is None
            try:
                return getattr(super(), verb)(path)
            finally:
                self._hold_mark = False

        def ftp_STOR(self, file, mode="w"):
            if args.mark_on_connect:
                self._connect_pending_eport()
            self._hold_mark = args.mark_on_connect and self.data_channel is None
            try:
                return super().ftp_STOR(file, mode)
            finally:
                self._hold_mark = False

        def ftp_RETR(self, file):
            return self._held_transfer("ftp_RETR", file)

        def _on_dtp_connection(self):
            held = getattr(self, "_held_mark", None)
            if held:
                self._held_mark = None
                FTPHandler.respond(self, held)
            super()._on_dtp_connection()

        def ftp_SIZE(self, path):
            if args.size_reply is not None:
                self.respond(args.size_reply)
            else:
                super().ftp_SIZE(path)

        def ftp_SYST(self, line):
            if args.dos_listing:
                self.respond("215 Windows_NT")
            else:
                super().ftp_SYST(line)

        def ftp_PORT(self, line):
            if args.refuse_port or (self._chaos_session and chaos.strikes("refuse-port")):
                self.respond("%d PORT refused." % (args.refuse_port or 500))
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
            elif args.pasv_reply is not None:
                self.respond(args.pasv_reply)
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

        def ftp_RNTO(self, path):
            if args.refuse_rnto:
                self._rnfr = None
                self.respond("%d Rename refused." % args.refuse_rnto)
            else:
                super().ftp_RNTO(path)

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

    # Names are bytes: what is no UTF-8 stays the bytes it came in, both ways.
    transcript = (open(args.transcript, "a", encoding="utf8", errors="surrogateescape")
                  if args.transcript else None)

    chaos = ChaosPlan(args.chaos, args.chaos_rate) if args.chaos >= 0 else None
    handler = make_ftp_handler(args, transcript, chaos)
    handler.authorizer = authorizer
    handler.dtp_handler = make_dtp_handler(args, chaos)
    handler.banner = "Test server ready."
    handler.unicode_errors = "surrogateescape"
    # sendfile() would bypass the byte count of --drop-data-after.
    if args.drop_data_after >= 0 or chaos is not None:
        handler.use_sendfile = False
    handler.abstracted_fs = make_fs(args, chaos)
    handler.timeout = 0

    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    if args.as_user:
        uid, _, gid = args.as_user.partition(":")
        os.setgroups([])
        os.setgid(int(gid))
        os.setuid(int(uid))

    parent = os.getppid()

    def parent_gone():
        if os.getppid() != parent:
            os._exit(0)

    server.ioloop.call_every(0.5, parent_gone)
    print("READY %d" % port, flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
