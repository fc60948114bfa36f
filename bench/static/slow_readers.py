"""Clients that ask for one file and then stop reading it.

    slow_readers.py PORT PATH COUNT SPREAD_SECONDS

Opens COUNT connections over SPREAD_SECONDS (so that they stay under the
flow-control quota), each with a small receive buffer, and asks each for
PATH. Then prints "ready" and the count it opened, and holds them, reading nothing, until a line
comes on its input.
"""
import socket
import sys
import time

port, path, count, spread = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
conns = []
for i in range(count):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    try:
        s.connect(("127.0.0.1", port))
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
        conns.append(s)
    except OSError as e:
        print(f"slow_readers: connection {i}: {e}", file=sys.stderr)
    time.sleep(spread / count)
print("ready", len(conns), flush=True)
sys.stdin.readline()
