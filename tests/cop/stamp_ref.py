#!/usr/bin/python3
# Reference of the stamp operator's two RGB modes, transcribed from its
# description: every control pixel prints the brush centred at its place in
# the output with strength trunc(alpha x weight x 255) >> 8. Reads one JSON
# case on standard input; prints the output's channels, pixel after pixel.
import json
import math
import sys


def main():
    c = json.load(sys.stdin)
    deep = c.get("deep", 0)
    full, sh = (65535, 16) if deep else (255, 8)
    wo, ho = c["wo"], c["ho"]
    out = [list(p) for p in c["out"]]
    wc, hc = c["wc"], c["hc"]
    wb, hb = c["wb"], c["hb"]
    control, brush = c["control"], c["brush"]
    weight, mode, keep_alpha = c["weight"], c["apply"], c["alpha"]
    for y in range(hc):
        Y = math.trunc((y + 0.5) * ho / hc)
        for x in range(wc):
            X = math.trunc((x + 0.5) * wo / wc)
            a = control[y * wc + x][3]
            w = math.trunc(a * weight * 255.0) >> 8
            centre = list(out[Y * wo + X])
            for j in range(hb):
                for i in range(wb):
                    ox, oy = X - wb // 2 + i, Y - hb // 2 + j
                    if not (0 <= ox < wo and 0 <= oy < ho):
                        continue
                    o, b = out[oy * wo + ox], brush[j * wb + i]
                    chans = 3 if keep_alpha else 4
                    for ch in range(chans):
                        if mode == 0:
                            add = (b[ch] * w) >> sh
                        else:
                            add = (((centre[ch] * w) >> sh) * b[3]) >> sh
                        o[ch] = min(max(o[ch] + add, 0), full)
    print(" ".join(str(v) for p in out for v in p))


if __name__ == "__main__":
    main()
