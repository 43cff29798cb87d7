"""Independent transcription of the cropper's press zones, its pixel
publishing and the tile grid's line placement, used to write the tables of
tests/ui/UI_CropperTest.cpp. Run it to print them."""
import math

LEFT, RIGHT, BOTTOM, TOP, MOVE = 1, 2, 4, 8, 16


def zone(x, y, x1, y1, w, h):
    xa, xb = x1 + w // 3, x1 + 2 * w // 3
    ya, yb = y1 + h // 3, y1 + 2 * h // 3
    m = 0
    if x <= xa:
        m |= LEFT
    elif x >= xb:
        m |= RIGHT
    if y <= ya:
        m |= BOTTOM
    elif y >= yb:
        m |= TOP
    return m or MOVE


def pixels(res, box):
    rx, ry = res
    x, y, w, h = box
    r = lambda v: int(math.floor(v + 0.5))
    return (r(rx * x), r(ry * y)), (r(rx * w), r(ry * h))


def grid(lo, hi, inner):
    out = []
    v = math.ceil(lo)
    while v <= math.floor(hi) + 0.5:
        out.append(int((v - lo) * (inner - 1) / (hi - lo)))
        v += 1
    return out


def step(v):
    """A normalised value to the nearest ten-thousandth, halves up."""
    return math.floor(v * 10000 + 0.5) / 10000


def drag_move(W, H, box, dx, dy):
    """The box after a press in its middle and a drag by (dx, dy) inside a
    W x H area that the box does not leave: the box's components x1, y1,
    w, h in pixels, of which only the changed ones are normalised again."""
    nx, ny, nw, nh = box
    r = lambda v: int(math.floor(v + 0.5))
    x1, y1, w, h = r(W * nx), r(H * ny), r(W * nw), r(H * nh)
    out = [nx, ny, nw, nh]
    if dx:
        out[0] = step((x1 + dx) / W)
    if dy:
        out[1] = step((y1 + dy) / H)
    # w and h are the same numbers of pixels: they keep their values.
    return tuple(out)


if __name__ == "__main__":
    # box (25, 25, 50, 50) on a 100 x 100 area: thirds at 41/58
    for x, y in [(25, 25), (41, 50), (42, 50), (57, 57), (58, 58), (75, 75),
                 (26, 74), (74, 26), (50, 41), (50, 58), (0, 0)]:
        print("zone", x, y, zone(x, y, 25, 25, 50, 50))
    print(pixels((640, 480), (0.25, 0.25, 0.5, 0.5)))
    print("grid x", grid(0, 4, 100), "grid y", grid(0, 3, 60))
    print("grid 0.5..3.5", grid(0.5, 3.5, 31))
    # More whole numbers than pixels: the pixels the lines fall on.
    for lo, hi, inner in [(0, 150, 100), (0.25, 7000.5, 37), (-40.5, 60, 8)]:
        print("grid pixels", lo, hi, inner, sorted(set(grid(lo, hi, inner))))
    # A box whose size is no whole number of pixels, moved in its middle.
    print("move", drag_move(100, 100, (0.25, 0.25, 0.333, 0.333), 10, 0))
