"""Writes the media player's visualisation block as its plug-in would:
python3 winamp_writer.py <count byte> into the existing block. The left
waveform starts 0x80, 0x7F, 0x00; the left spectrum 255, 0, 128; the right
halves hold 0x40 and 64 throughout."""
import sys
from multiprocessing import shared_memory

N = 576
block = shared_memory.SharedMemory(name="394D15E1-2481-11D2-BA24-E3E9C2C82A0F")
try:
    from multiprocessing import resource_tracker
    # The block belongs to the program under test: this writer must not
    # remove it when it ends.
    resource_tracker.unregister(block._name, "shared_memory")
except Exception:
    pass
buf = block.buf
data = bytearray(1 + 4 * N)
data[0] = int(sys.argv[1])
spec_l = [255, 0, 128] + [0] * (N - 3)
wave_l = [0x80, 0x7F, 0x00] + [0x10] * (N - 3)
data[1:1 + N] = bytes(spec_l)
data[1 + N:1 + 2 * N] = bytes([64] * N)
data[1 + 2 * N:1 + 3 * N] = bytes(wave_l)
data[1 + 3 * N:1 + 4 * N] = bytes([0x40] * N)
buf[:len(data)] = data
block.close()
