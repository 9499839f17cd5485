#!/usr/bin/env python3
"""Opens N TCP connections to 127.0.0.1:PORT that send nothing and holds them, for
bench/webhost_vs_nginx.sh. Prints "connected C failed F" once every connection has been made or
has failed (at most --seconds), then answers lines on standard input: "count" prints "held H", the
connections the server has neither closed nor answered; "close" resets every connection (no
TIME_WAIT is left behind, so the next round finds free ports) and ends. End of input closes too."""

import argparse
import errno
import select
import socket
import struct
import sys
import time


def open_all(port, count, seconds, window=256):
    """Makes the connections, at most window of them in progress at once, within seconds; the
    connected sockets and the number that failed or were still in progress at the end."""
    pending = {}
    connected = []
    failed = 0
    started = 0
    poller = select.poll()
    deadline = time.monotonic() + seconds
    while (started < count or pending) and time.monotonic() < deadline:
        while started < count and len(pending) < window:
            started += 1
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.setblocking(False)
            if s.connect_ex(("127.0.0.1", port)) not in (0, errno.EINPROGRESS):
                s.close()
                failed += 1
                continue
            pending[s.fileno()] = s
            poller.register(s, select.POLLOUT)
        for fd, _ in poller.poll(200):
            s = pending.pop(fd)
            poller.unregister(fd)
            if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                connected.append(s)
            else:
                s.close()
                failed += 1
    for s in pending.values():
        s.close()
    return connected, failed + len(pending) + count - started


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
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    sockets, failed = open_all(args.port, args.count, args.seconds)
    print("connected %d failed %d" % (len(sockets), failed), flush=True)
    for line in sys.stdin:
        if line.strip() == "count":
            print("held %d" % held(sockets), flush=True)
        elif line.strip() == "close":
            break
    for s in sockets:
        s.close()


if __name__ == "__main__":
    main()
