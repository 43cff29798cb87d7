"""A Kinetra armature on a pseudo terminal, for the Puppet operator's tests.

Usage: kinetra_sim.py NAMEFILE LOGFILE ANGLEFILE [JOINTS]

Opens a pseudo terminal, writes the name of its terminal end to NAMEFILE
and answers on the other end as the device does: it hears only at the
speed it is set to (38400 bits/s at start, then what "B" sets), reading the
line speed the operator gave the terminal. Every packet it hears is logged
to LOGFILE as the speed and the bytes in hex, one a line. Replies: "A" to
"m", "S", "h", "T", "B" and "R"; "V" with minor 5 and major 1; "w" with the
joint count; "x" with one "J" packet of every channel, the angles (degrees,
whitespace-separated) read from ANGLEFILE. "m" 2 starts a stream of "J"
packets at 240 a second until "m" 0. Ends when the terminal end is closed
by everyone for 3 seconds or after 120 seconds.
"""
import os
import select
import sys
import termios
import time

SPEEDS = {termios.B9600: 9600, termios.B19200: 19200, termios.B38400: 38400,
          termios.B57600: 57600, termios.B115200: 115200}
BAUDS = [9600, 19200, 38400, 57600, 115200]


def packet(header, payload):
    body = bytes([header]) + bytes(payload)
    return body + bytes([sum(body) % 128, 0xC0])


def entry(angle):
    units = int(round(angle / 360.0 * 16000))
    b, a = divmod(units, 128)
    return [a & 0xFF, b & 0xFF]


def main():
    namefile, logfile, anglefile = sys.argv[1:4]
    joints = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    master, slave = os.openpty()
    name = os.ttyname(slave)
    os.close(slave)
    with open(namefile + ".tmp", "w") as f:
        f.write(name)
    os.rename(namefile + ".tmp", namefile)
    log = open(logfile, "a", buffering=1)
    speed = 38400
    streaming = False
    buf = b""
    start = time.time()
    last_stream = 0.0

    def angles():
        try:
            with open(anglefile) as f:
                vals = [float(x) for x in f.read().split()]
        except OSError:
            vals = []
        vals += [0.0] * (2 * joints - len(vals))
        return vals[:2 * joints]

    def data():
        payload = [ord("J"), 0, 2 * joints]
        for v in angles():
            payload += entry(v)
        return packet(0xC2, payload)

    while time.time() - start < 120:
        r, _, _ = select.select([master], [], [], 0.002)
        if streaming and time.time() - last_stream >= 1.0 / 240:
            last_stream = time.time()
            os.write(master, data())
        if not r:
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
            continue
        buf += chunk
        line = SPEEDS.get(termios.tcgetattr(master)[5], 0)
        while True:
            starts = [i for i, b in enumerate(buf) if b in (0xC1, 0xC2, 0xC3)]
            if not starts:
                buf = b""
                break
            s = starts[0]
            try:
                e = buf.index(0xC0, s)
            except ValueError:
                buf = buf[s:]
                break
            pkt, buf = buf[s:e + 1], buf[e + 1:]
            log.write("%d %s\n" % (line, " ".join("%02X" % b for b in pkt)))
            if line != speed:
                continue
            letter = chr(pkt[1])
            reply = None
            if letter == "m":
                streaming = pkt[2] == 2
                reply = packet(0xC1, [ord("A")])
            elif letter in "SThR":
                reply = packet(0xC1, [ord("A")])
            elif letter == "B":
                os.write(master, packet(0xC1, [ord("A")]))
                speed = BAUDS[pkt[2]]
                continue
            elif letter == "V":
                reply = packet(0xC1, [ord("V"), 5, 1])
            elif letter == "W":
                reply = packet(0xC3, [ord("w"), joints])
            elif letter == "x":
                reply = data()
            if reply:
                os.write(master, reply)
    return 0


if __name__ == "__main__":
    sys.exit(main())
