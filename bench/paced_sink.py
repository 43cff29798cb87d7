#!/usr/bin/python3
"""A sound sink that takes 16-bit stereo at 44.1 kHz in real time.

Usage: paced_sink.py FIFO SECONDS BLOCK_BYTES

Reads the FIFO (the raw output of an ALSA "type file" PCM) at 176,400
bytes a second, one look every 5 ms. A look that finds fewer bytes waiting
than are due by then is late: an underrun. The bytes waiting in the pipe
are the audio queued ahead of the listener; the largest count, in blocks,
is the latency. Prints "underruns N latency_blocks X mean_blocks Y bytes B".
"""
import fcntl
import os
import sys
import time
import termios
import array

BYTES_PER_SEC = 176400
F_SETPIPE_SZ = 1031


def waiting(fd):
    buf = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, buf, True)
    return buf[0]


def main():
    path, seconds, block = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    # Opened for reading and writing, so that the open does not wait for
    # the writer and the pipe's size is set before anything is queued.
    fd = os.open(path, os.O_RDWR)
    # A small pipe: what the writer keeps queued is what it wrote ahead.
    fcntl.fcntl(fd, F_SETPIPE_SZ, 32768)
    # Wait for the first bytes; the clock starts there.
    first = os.read(fd, 4)
    if not first:
        print("underruns -1 latency_blocks 0 mean_blocks 0 bytes 0")
        return
    # From here on only a reading end is held: the writer's close ends the
    # pipe.
    rd = os.open(path, os.O_RDONLY)
    os.close(fd)
    fd = rd
    os.set_blocking(fd, False)
    start = time.monotonic()
    consumed = len(first)
    underruns = 0
    late_at = []
    worst = 0
    total_wait = 0
    looks = 0
    total = int(seconds * BYTES_PER_SEC)
    while consumed < total:
        time.sleep(0.005)
        now = time.monotonic() - start
        due = min(total, int(now * BYTES_PER_SEC)) - consumed
        have = waiting(fd)
        worst = max(worst, have)
        total_wait += have
        looks += 1
        if due <= 0:
            continue
        if have < due:
            underruns += 1
            late_at.append(now)
        want = min(due, have)
        while want > 0:
            try:
                chunk = os.read(fd, want)
            except BlockingIOError:
                break
            if not chunk:
                want = 0
                consumed = total
                break
            consumed += len(chunk)
            want -= len(chunk)
        if have < due:
            # Late audio is skipped over, as a device would.
            consumed += due - min(due, have)
    print("underruns %d latency_blocks %.2f mean_blocks %.2f bytes %d" %
          (underruns, worst / block, total_wait / max(1, looks) / block,
           consumed))
    if late_at:
        sys.stderr.write("late reads from %.3f s to %.3f s\n" %
                         (late_at[0], late_at[-1]))
    sys.stdout.flush()
    # Drain whatever the writer still sends until it closes.
    os.set_blocking(fd, True)
    while os.read(fd, 65536):
        pass


if __name__ == "__main__":
    main()
