"""A client of a Pipe Out: reads its messages and checks every "slice"
against Python's own "%g" of the expected samples (given as float32
pairs on the command line).

usage: pipe_client.py port a0 b0 a1 b1 ...
Prints the names message and "matched N" (the samples seen); exits 1 on a
slice that matches no sample.
"""
import socket
import struct
import sys
import time


def f32(text):
    return struct.unpack('<f', struct.pack('<f', float(text)))[0]


def main():
    port = int(sys.argv[1])
    vals = [f32(x) for x in sys.argv[2:]]
    want = [("%g" % vals[i], "%g" % vals[i + 1]) for i in range(0, len(vals), 2)]
    deadline = time.time() + 20
    s = None
    while s is None and time.time() < deadline:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            time.sleep(0.01)
    if s is None:
        print("no connection")
        return 1
    s.settimeout(0.5)
    buf = b""
    seen = set()
    while time.time() < deadline and len(seen) < len(want):
        try:
            data = s.recv(65536)
        except socket.timeout:
            continue
        if not data:
            break
        buf += data
        while b"\0" in buf:
            msg, buf = buf.split(b"\0", 1)
            text = msg.decode("latin-1")
            words = text.split()
            if words and words[0] == "names":
                print(text)
            elif words and words[0] == "slice":
                pair = tuple(words[1:])
                if pair not in want:
                    print("unexpected", text, "wanted one of", want)
                    return 1
                seen.add(want.index(pair))
    print("matched", len(seen))
    return 0 if len(seen) == len(want) else 1


sys.exit(main())
