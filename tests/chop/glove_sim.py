"""A five-finger data glove on a pseudo terminal, for the FifthGlove tests.

Usage: glove_sim.py NAMEFILE LOGFILE RECORDFILE [INFO [INFOLENGTH]]

Writes the name of the terminal end to NAMEFILE and answers on the other
end as the glove does: "U" to "A", a 32-byte block beginning "BR" (or the
two characters INFO; only its first INFOLENGTH bytes when given) to "G", and to each "C" one nine-byte record (0x80, thumb, finger1..finger4, pitch,
roll, the exclusive or of those seven) built from the seven numbers in
RECORDFILE (in that order; a word "bad" after them spoils the checksum).
Every byte it hears is appended to LOGFILE as a character. Ends after 120
seconds.
"""
import os
import select
import sys
import time


def record(path):
    try:
        with open(path) as f:
            words = f.read().split()
    except OSError:
        words = []
    vals = [int(w) & 0xFF for w in words[:7]] + [0] * (7 - len(words[:7]))
    check = 0
    for v in vals:
        check ^= v
    if "bad" in words[7:]:
        check ^= 0x55
    return bytes([0x80] + vals + [check])


def main():
    namefile, logfile, recordfile = sys.argv[1:4]
    info = (sys.argv[4] if len(sys.argv) > 4 else "BR").encode()[:2]
    info_length = int(sys.argv[5]) if len(sys.argv) > 5 else 32
    master, slave = os.openpty()
    name = os.ttyname(slave)
    os.close(slave)
    with open(namefile + ".tmp", "w") as f:
        f.write(name)
    os.rename(namefile + ".tmp", namefile)
    log = open(logfile, "a", buffering=1)
    start = time.time()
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
            c = chr(b)
            log.write(c)
            log.flush()
            if c == "A":
                os.write(master, b"U")
            elif c == "G":
                os.write(master, (info + bytes(range(30)))[:info_length])
            elif c == "C":
                os.write(master, record(recordfile))
    return 0


if __name__ == "__main__":
    sys.exit(main())
