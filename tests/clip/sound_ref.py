"""Reference for the rendering of sound buffers, written from the
description of the block renderer, checked against what an ALSA file
device received.

Each case: "channels" (channel-major float lists), "start", "frames",
"gainL", "gainR", "mix", "reverse" and "played" (the 16-bit samples the
device wrote). Three channels are held as four (the third repeated);
start and count are whole frames, kept as asked within the buffer; four channels reach the
stereo device as c0 + c2, c1 + c3; samples are clipped to -1..1, scaled by
32767 and truncated.
"""
import numpy as np

import json_cases

f32 = np.float32


def expected(case):
    x = np.array(case["channels"], dtype=f32)
    if x.shape[0] == 3:
        x = np.vstack([x, x[2:3]])
    ch, total = x.shape
    start = min(max(case["start"], 0), total)
    frames = min(case["frames"], total - start)
    seg = x[:, start:start + frames]
    if case["reverse"]:
        seg = seg[:, ::-1]
    gl, gr = f32(case["gainL"]), f32(case["gainR"])
    if ch == 1:
        out = seg * ((gl + gr) / f32(2))
    else:
        if case["mix"]:
            m = seg[0]
            for c in range(1, ch):
                m = m + seg[c]
            m = m / f32(ch)
            seg = np.vstack([m] * ch)
        gains = np.array([gl, gr, gl, gr][:ch], dtype=f32)[:, None]
        out = seg * gains
        if ch == 4:
            out = np.vstack([out[0] + out[2], out[1] + out[3]])
    out = np.clip(out, f32(-1), f32(1)) * f32(32767)
    return np.trunc(out).astype(np.int16).T.reshape(-1)


def check(case):
    want = expected(case)
    got = np.array(case["played"], dtype=np.int16)
    if want.shape != got.shape:
        return "length %d, expected %d" % (got.size, want.size)
    bad = np.nonzero(want != got)[0]
    if bad.size:
        i = bad[0]
        return "sample %d is %d, expected %d" % (i, got[i], want[i])
    return None


json_cases.run(check)
