#!/usr/bin/env python3
"""Opens N TCP connections to 127.0.0.1:PORT and holds them idle, for bench/webhost_vs_nginx.sh:
connections that send nothing, or with --request PATH kept connections, each of which has asked
for PATH once (HTTP/1.1, kept alive) and read the whole 200 answer. Prints "idle C failed F" once
every connection is idle or has failed (at most --seconds), then answers lines on standard
input: "count" prints "held H", the connections the server has neither closed nor written to
since; "close" resets every connection (no TIME_WAIT is left behind, so the next round finds free
ports) and ends. End of input closes too."""

import argparse
import errno
import select
import socket
import struct
import sys
import time


class Connection:
    """One connection on its way to idle: connecting, then (with a request) reading its answer."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.setblocking(False)
        self.code = self.sock.connect_ex(("127.0.0.1", port))
        self.answer = b""
        self.connecting = True

    def step(self, request):
        """Moves on after an event; True once idle, False on failure, None while on its way."""
        try:
            if self.connecting:
                self.connecting = False
                if self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    return False
                if request is None:
                    return True
                self.sock.send(request)
                return None
            data = self.sock.recv(65536)
        except OSError:
            return False
        if not data:
            return False
        self.answer += data
        return complete(self.answer)


def complete(answer):
    """Whether answer is a whole 200 answer with a Content-Length (None: not yet whole)."""
    head, sep, body = answer.partition(b"\r\n\r\n")
    if not sep:
        return None
    lines = head.split(b"\r\n")
    if lines[0].split(b" ")[1:2] != [b"200"]:
        return False
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
            return True if len(body) == length else (None if len(body) < length else False)
    return False


def open_all(port, count, seconds, request, window=256):
    """Readies the connections, at most window of them on their way at once, within seconds; the
    idle sockets and the number that failed or were still on their way at the end."""
    pending = {}
    idle = []
    failed = 0
    started = 0
    poller = select.poll()
    deadline = time.monotonic() + seconds
    while (started < count or pending) and time.monotonic() < deadline:
        while started < count and len(pending) < window:
            started += 1
            c = Connection(port)
            if c.code not in (0, errno.EINPROGRESS):
                c.sock.close()
                failed += 1
                continue
            pending[c.sock.fileno()] = c
            poller.register(c.sock, select.POLLOUT)
        for fd, _ in poller.poll(200):
            c = pending[fd]
            state = c.step(request)
            if state is None:
                poller.modify(fd, select.POLLIN)
                continue
            del pending[fd]
            poller.unregister(fd)
            if state:
                idle.append(c.sock)
            else:
                c.sock.close()
                failed += 1
    for c in pending.values():
        c.sock.close()
    return idle, failed + len(pending) + count - started


def held(sockets):
    """The sockets with nothing to read: the server has not closed them nor written to them."""
    poller = select.poll()
    for s in sockets:
        poller.register(s, select.POLLIN | select.POLLPRI)
    gone = {fd for fd, _ in poller.poll(0)}
    return sum(1 for s in sockets if s.fileno() not in gone)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("port", type=int)
    parser.add_argument("count", type=int)
    parser.add_argument("--request", metavar="PATH")
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    request = None
    if args.request:
        request = "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (args.request, args.port)
        request = request.encode()
    sockets, failed = open_all(args.port, args.count, args.seconds, request)
    print("idle %d failed %d" % (len(sockets), failed), flush=True)
    for line in sys.stdin:
        if line.strip() == "count":
            print("held %d" % held(sockets), flush=True)
        elif line.strip() == "close":
            break
    for s in sockets:
        s.close()


if __name__ == "__main__":
    main()
