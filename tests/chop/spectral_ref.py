"""What the spectral operators' reference scripts share: reading the
fixture's reference lines and the gain a tone met on its way through."""
import numpy as np


def lines(path):
    """(head words, first list, second list) of each reference line."""
    for line in open(path):
        if not line.strip():
            continue
        head, first, second = line.rstrip("\n").split("|")
        yield (head.split(), np.array([float(x) for x in first.split()]),
               np.array([float(x) for x in second.split()]))


def tone_gain(inp, out, rate, freq):
    """The amplitude ratio of the tone at freq between out and inp over the
    middle of the clips, a whole number of cycles (numpy.fft.rfft)."""
    per = rate / freq
    count = int(len(inp) // 2 // per * per)
    lo = len(inp) // 4
    spin = np.abs(np.fft.rfft(inp[lo:lo + count]))
    sout = np.abs(np.fft.rfft(out[lo:lo + count]))
    k = int(np.argmax(spin))
    return sout[k] / spin[k]


def db_apart(ratio, want):
    return 20 * np.log10(max(ratio, 1e-12) / max(want, 1e-12))
