"""Transcription of the Audio In sample conversion: a buffer of available
frames of interleaved 16-bit values becomes wanted samples per channel,
value x gain / 32767; when the counts differ the buffer is stepped through
by step = int((available - 1) / wanted * 4096), a position with 12
fraction bits that grows by step before each output sample.

Input lines: "available wanted channels | gains... | buffer... | output..."
(outputs channel after channel). Prints the cases and exits 1 when one is
off by more than 1e-6."""
import sys

import numpy as np

bad = 0
count = 0
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    head, gains, buf, out = line.split("|")
    available, wanted, channels = (int(x) for x in head.split())
    gains = np.array([float(x) for x in gains.split()], dtype=np.float32)
    buf = np.array([int(float(x)) for x in buf.split()], dtype=np.int64)
    got = np.array([float(x) for x in out.split()], dtype=np.float64)
    shift = {1: 0, 2: 1, 4: 2}[channels]
    want = np.zeros((channels, wanted))
    if available == wanted:
        idx = np.arange(wanted)
    else:
        step = int((available - 1) / wanted * 4096.0)
        idx = (np.arange(1, wanted + 1) * step) >> 12
    for c in range(channels):
        vals = buf[(idx << shift) + c].astype(np.float32)
        want[c] = vals * gains[c] * np.float32(3.0518509e-5)
    count += 1
    err = np.max(np.abs(want.reshape(-1) - got))
    if err > 1e-6:
        bad += 1
        print("case", count, "off by", err)
print("%d cases, %d bad" % (count, bad))
sys.exit(1 if bad or count == 0 else 0)
