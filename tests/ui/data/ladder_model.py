# The drag ladder's step count, transcribed from its rule with exact
# fractions (no floating point): travel t in UI units, no step while
# |t| <= 0.25, else round(10 (t - 0.25)) for t > 0 and round(10 (t + 0.25))
# for t < 0, round(x) = floor(x + 1/2). Prints the table UI_XCFTest holds.
from fractions import Fraction as F
import math


def steps(pixels, ppu):
    t = F(pixels, ppu)
    if abs(t) <= F(1, 4):
        return 0
    x = 10 * (t - F(1, 4)) if t > 0 else 10 * (t + F(1, 4))
    return math.floor(x + F(1, 2))


for px in [20, 25, 26, 30, 40, -30, -40, 989, 995, 100000]:
    print(px, steps(px, 100))
