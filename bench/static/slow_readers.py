"""Clients that ask for one file and read it far slower than it is sent.

    slow_readers.py PORT PATH COUNT SPREAD_SECONDS HOLD_SECONDS

Opens COUNT connections over SPREAD_SECONDS (so that they stay under the
flow-control quota), each with a small receive buffer, asks each for PATH
and reads a little from each now and then. After HOLD_SECONDS it prints
"ready" and waits for a line on its input (the caller reads the server's
memory meanwhile), then keeps reading slowly until every connection has
ended or 60 seconds have passed, and prints how many the server closed
before the whole answer came and how long after its request the last one
ended.
"""
import selectors
import socket
import sys
import time

port, path, count, spread, hold = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
sel = selectors.DefaultSelector()
conns = {}
start = time.monotonic()
for i in range(count):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    conns[s] = [time.monotonic(), 0]
    time.sleep(spread / count)


def read_a_little(deadline):
    """Reads 1 KiB from every connection every 0.2 s until the deadline."""
    while conns and time.monotonic() < deadline:
        for s in list(conns):
            try:
                s.setblocking(False)
                data = s.recv(1024)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                ended.append((time.monotonic() - conns[s][0], conns[s][1]))
                s.close()
                del conns[s]
            else:
                conns[s][1] += len(data)
        time.sleep(0.2)


ended = []
read_a_little(time.monotonic() + hold)
print("ready", len(conns), flush=True)
sys.stdin.readline()
read_a_little(time.monotonic() + 60)
longest = max((t for t, _ in ended), default=0.0)
print(f"closed {len(ended)} of {count}; still open {len(conns)}; last closed {longest:.1f} s after its request", flush=True)
