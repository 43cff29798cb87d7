"""A six-degree-of-freedom magnetic tracker on a pseudo terminal, for the
Mini Bird tests.

Usage: minibird_sim.py NAMEFILE LOGFILE RECORDFILE [ID]

Writes the name of the terminal end to NAMEFILE and answers on the other
end as the tracker does: nothing to "Z", the ten identification bytes ID
(default "6DMIN-SIM1") to "O" and 15, and to each "B" one 24-byte record
of the twelve words in RECORDFILE (position p0 p1 p2, then the matrix
elements e0..e8, each a signed 16-bit value that is a multiple of 4). A
word w goes out as a low byte (w / 4) & 0x7F, the first with bit 7 set,
and a high byte (w / 4 >> 7) & 0x7F. Every byte it hears is appended to
LOGFILE, printable ones as characters and others as <xx>. Ends after 120
seconds.
"""
import os
import select
import sys
import time


def words(path):
    try:
        with open(path) as f:
            ws = [int(w) for w in f.read().split()[:12]]
    except (OSError, ValueError):
        ws = []
    return ws + [0] * (12 - len(ws))


def record(path):
    out = bytearray()
    for w in words(path):
        x = (w // 4) & 0x3FFF
        out += bytes([x & 0x7F, (x >> 7) & 0x7F])
    out[0] |= 0x80
    return bytes(out)


def main():
    namefile, logfile, recordfile = sys.argv[1:4]
    ident = (sys.argv[4] if len(sys.argv) > 4 else "6DMIN-SIM1").encode()[:10]
    master, slave = os.openpty()
    name = os.ttyname(slave)
    os.close(slave)
    with open(namefile + ".tmp", "w") as f:
        f.write(name)
    os.rename(namefile + ".tmp", namefile)
    log = open(logfile, "a", buffering=1)
    start = time.time()
    after_o = False
    while time.time() - start < 120:
        r, _, _ = select.select([master], [], [], 0.01)
        if not r:
            continue
        try:
            data = os.read(master, 256)
        except OSError:
            time.sleep(0.05)
            continue
        for b in data:
            log.write(chr(b) if 32 <= b < 127 else "<%02x>" % b)
            log.flush()
            if after_o:
                after_o = False
                if b == 0x0F:
                    os.write(master, ident)
            elif b == ord("O"):
                after_o = True
            elif b == ord("B"):
                os.write(master, record(recordfile))
    return 0


if __name__ == "__main__":
    sys.exit(main())
