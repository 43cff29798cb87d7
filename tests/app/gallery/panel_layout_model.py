#!/usr/bin/python3
# An independent model of how the player lays out a synth's control panel:
# it reads a gallery synth folder (the project's members as the save path
# writes them), builds the tree of gadget areas the panel layout makes for
# it (one area per panel operator, its placement wrappers, the component's
# own gadget: a container's background, a bank's grid of rows and cells, a
# view), lays the tree out the way the toolkit's row, column and free
# layouts do, and scales it to the host area of the player's window.
#
#   panel_layout_model.py SYNTH LEFT TOP WIDTH HEIGHT
#       prints one line per gadget: "name kind left top width height r g b"
#       in window pixels (y down); r g b is -1 -1 -1 for a gadget whose
#       picture is not one plain colour.
#   panel_layout_model.py --check SYNTH SHOT.ppm LEFT TOP WIDTH HEIGHT
#       compares a grab of the window (binary PPM) with the model: every
#       plain gadget shows its colour wherever no gadget inside it lies, and
#       every bank cell and view shows something other than the colour
#       around it. Prints "ok" or one line per fault; exit status 1 on a
#       fault.
#
# Sizes are pixels (one UI unit is one pixel on the test display).
import colorsys
import math
import os
import re
import sys

# --- the synth's nodes -----------------------------------------------------

TYPES = {"container": 0, "button": 1, "slider": 2, "knob": 3, "menu": 4,
         "viewer": 5, "folder": 6}
PLACE_X = {"left": 0, "center": 1, "right": 2, "stretch": 3}
PLACE_Y = {"top": 0, "center": 1, "bottom": 2, "stretch": 3}


def read_words(text):
    return re.findall(r'"[^"]*"|\S+', text)


def read_parms(path):
    parms = {}
    if not os.path.exists(path):
        return parms
    for line in open(path):
        m = re.match(r"\s*(\w+)\s*\((.*)\)\s*$", line)
        if m:
            parms[m.group(1)] = [w.strip('"') for w in read_words(m.group(2))]
    return parms


def read_inputs(path):
    inputs = []
    if not os.path.exists(path):
        return inputs
    text = open(path).read()
    m = re.search(r"inputs\s*\{(.*?)\}", text, re.S)
    if m:
        for line in m.group(1).splitlines():
            w = line.split()
            if len(w) == 2:
                inputs.append(w[1])
    return inputs


def read_channels(path):
    """The channel descriptions of a panel operator: (name, label); the
    label is empty when the description gives none. The clip before them
    names its tracks with "name = ..."."""
    if not os.path.exists(path):
        return []
    words = read_words(open(path).read())
    out = []
    i = 0
    while i < len(words):
        if words[i] == "name" and i + 1 < len(words) and words[i + 1] != "=":
            label = ""
            if i + 3 < len(words) and words[i + 2] == "label":
                label = words[i + 3].strip('"')
            out.append((words[i + 1], label))
        i += 1
    return out


class Node:
    def __init__(self, folder, name):
        base = os.path.join(folder, "kvs", "ch", "panel", name)
        self.name = name
        self.type = open(base + ".init").read().split("=")[1].strip()
        self.parms = read_parms(base + ".parm")
        self.inputs = read_inputs(base + ".def")
        self.channels = read_channels(base + ".gad")

    def word(self, key, default):
        return self.parms.get(key, [default])[0]

    def floats(self, key, default):
        v = self.parms.get(key)
        return [float(x) for x in v] if v else list(default)


def toggle(word):
    return word in ("on", "1")


def menu_index(word, table):
    return table[word] if word in table else int(word)


class Description:
    """What a panel operator tells the panel about itself."""

    def __init__(self, node):
        self.node = node
        self.type = TYPES[node.type]
        per_row = int(node.word("gadperrow", "10"))
        self.per_row = per_row
        self.mode = -1 if per_row == 0 else 1 if per_row == 1 else 0
        margin = node.floats("margin", (0, 0))
        self.margin, self.spacing = margin[0], margin[1]
        self.place_x = menu_index(node.word("placementx", "left"), PLACE_X)
        self.place_y = menu_index(node.word("placementy", "top"), PLACE_Y)
        self.transparent = toggle(node.word("transparent", "off"))
        self.width, self.height = node.floats("size", (180, 90))
        self.color = node.floats("bgcolor", (0.55, 0.55, 0.55))
        self.absolute = toggle(node.word("absoffset", "on"))
        self.offset = node.floats("offset", (0, 0))
        self.title = node.word("title", "")
        self.cycle = toggle(node.word("dobkcolor", "off"))
        self.cycle_color = node.floats("bkcolor", (1, 1, 1))
        self.cycle_step = float(node.word("bkcolorstep", "0.05"))
        self.count = len(node.channels)

    def copy(self):
        d = Description.__new__(Description)
        d.__dict__.update(self.__dict__)
        return d


def hue_turn(rgb, step, index):
    """A container colour turned round the hue circle by the cycle."""
    h, s, v = colorsys.rgb_to_hsv(*rgb)
    hue = math.fmod(step * 360.0 * index + h * 360.0, 360.0)
    if hue < 0:
        hue += 360.0
    return colorsys.hsv_to_rgb(hue / 360.0, s, v)


# --- gadget areas and the toolkit's layouts ----------------------------------

FREE, VERTICAL, HORIZONTAL, CENTER, FAR = 0, 1, 2, 0x10, 0x20


def layout_flags(mode):
    return {-1: FREE, 0: HORIZONTAL, 1: VERTICAL, 2: VERTICAL | FAR,
            3: VERTICAL | CENTER, 4: HORIZONTAL | FAR,
            5: HORIZONTAL | CENTER}[mode]


def rnd(v):
    return int(math.floor(v + 0.5))


class Area:
    def __init__(self, name, kind, color=None):
        self.name, self.kind, self.color = name, kind, color
        self.x = self.y = 0.0
        self.w = self.h = -1.0
        self.flags = FREE
        self.margin = self.spacing = 0.0
        self.sx = self.sy = False
        self.children = []
        self.laid = False
        self.natural = None
        self.least = (0.0, 0.0)   # what a cell with a look asks for at least
        self.offset = None        # a nested component's panel offset

    def add(self, c):
        self.children.append(c)
        return c

    def describe(self, d):
        self.flags = layout_flags(d.mode)
        self.margin, self.spacing = float(int(d.margin)), float(int(d.spacing))
        self.sx, self.sy = d.place_x == 3, d.place_y == 3
        self.set_size(float(int(d.width)), float(int(d.height)))

    def set_size(self, w, h):
        if (w, h) != (self.w, self.h):
            self.w, self.h = w, h
            self.laid = False

    def natural_size(self):
        if self.natural is None:
            if self.sx or self.sy:
                self.set_size(self.least[0] if self.sx else self.w,
                              self.least[1] if self.sy else self.h)
            self.layout()
            self.natural = (rnd(self.w), rnd(self.h))
        return self.natural

    def layout(self):
        if self.laid:
            return
        if self.flags & VERTICAL:
            self.layout_line(vertical=True)
        elif self.flags & HORIZONTAL:
            self.layout_line(vertical=False)
        else:
            for c in self.children:
                if c.sx or c.sy:
                    c.set_size(self.w - c.x - self.margin if c.sx else c.w,
                               self.h - c.y - self.margin if c.sy else c.h)
                c.layout()
        if self.w <= 0 or self.h <= 0:
            mx = max([0.0] + [c.x + c.w for c in self.children])
            my = max([0.0] + [c.y + c.h for c in self.children])
            if self.w <= 0:
                self.w = max(mx, self.least[0])
            if self.h <= 0:
                self.h = max(my, self.least[1])
        self.laid = True

    def layout_line(self, vertical):
        # One column (vertical) or one row (horizontal): the panels never
        # wrap lines.
        m, s, n = self.margin, self.spacing, len(self.children)
        along = 1 if vertical else 0
        sizes = [c.natural_size() for c in self.children]
        across = max([0] + [sz[1 - along] for sz in sizes])
        length = sum(sz[along] + s for sz in sizes) - (s if n else 0)
        stretch_along = [c.sy if vertical else c.sx for c in self.children]
        stretch_across = [c.sx if vertical else c.sy for c in self.children]
        k = sum(stretch_along)
        if vertical:
            need = (2 * m + across, 2 * m + length)
        else:
            need = (2 * m + length, 2 * m + across)
        self.set_size(max(self.w, need[0]), max(self.h, need[1]))
        free_w = max(0.0, self.w - need[0])
        free_h = max(0.0, self.h - need[1])
        free_along = free_h if vertical else free_w
        free_across = free_w if vertical else free_h
        if n == 0:
            self.laid = True
            return
        self_stretch = self.sy if vertical else self.sx
        gaps = k if k else n - 1
        x, y = m, self.h - m
        widened = False
        for c, (cw, ch), sa, sc in zip(self.children, sizes, stretch_along,
                                       stretch_across):
            share = 0.0 if (not self_stretch and k == 0) else \
                (free_along / gaps if gaps else 0.0)
            a, b = (ch, cw) if vertical else (cw, ch)   # along, across
            if sc:
                if not widened:
                    across += free_across
                    widened = True
                b = across
            if sa:
                a += share
                share = 0.0
            elif k:
                share = 0.0
            w, h = (b, a) if vertical else (a, b)
            if (c.sx or c.sy) and (w, h) != (c.w, c.h):
                c.set_size(w, h)
            room = 0.0 if widened else free_across
            if vertical:
                if self.flags & CENTER:
                    off = (room + across - w) / 2
                elif self.flags & FAR:
                    off = room + across - w
                else:
                    off = 0.0
                y -= h
                c.x, c.y = x + off, y
                y -= share + s
            else:
                if self.flags & CENTER:
                    off = (room + across - h) / 2 + h
                elif self.flags & FAR:
                    off = h
                else:
                    off = room + across
                c.x, c.y = x, y - off
                x += w + s + share
        for c in self.children:
            c.layout()
        self.laid = True


# --- the panel layout ----------------------------------------------------------


class Panel:
    def __init__(self, folder):
        self.folder = folder
        self.root_name = open(os.path.join(folder, "panel")).read().split()[0]
        self.root_name = self.root_name.rsplit("/", 1)[1]
        self.nodes = {}
        self.natural = [0.0, 0.0]
        self.stack = []      # colour-cycle records of the enclosing containers
        self.index = 0
        self.area = Area("area", "area")
        self.build(self.area, self.root_name, 0)

    def node(self, name):
        if name not in self.nodes:
            self.nodes[name] = Node(self.folder, name)
        return self.nodes[name]

    def color_for(self, d):
        if self.stack and self.stack[-1].cycle:
            top = self.stack[-1]
            return hue_turn(top.cycle_color, top.cycle_step, self.index)
        return tuple(d.color)

    def container(self, parent, d, name, kind, background):
        color = self.color_for(d) if background else None
        a = parent.add(Area(name, kind, color))
        a.describe(d)
        return a

    def build(self, parent, name, depth):
        if name == self.root_name and depth:
            return
        node = self.node(name)
        d = Description(node)
        f = parent.add(Area(name, "component"))
        f.describe(d)
        if depth:
            f.offset = (d.absolute, d.offset)
        self.natural[0] = max(self.natural[0], d.width)
        self.natural[1] = max(self.natural[1], d.height)
        current = f
        w = d.copy()
        w.margin = w.spacing = 0
        x_aligned = d.place_x in (1, 2)
        y_aligned = d.place_y in (0, 1)
        # Where a row puts its gadgets across (top, centred) or a column
        # (right, centred): by the component's placement; the toolkit's
        # lines put them at the bottom and the left.
        align = 0
        if f.flags & VERTICAL and x_aligned:
            w.place_x = 3
            w.mode = 2 if d.place_x == 2 else 3
            current = self.container(current, w, name, "wrapper", False)
            align = FAR if d.place_x == 2 else CENTER
        elif f.flags & HORIZONTAL and y_aligned:
            w.place_y = 3
            w.mode = 4 if d.place_y == 0 else 5
            current = self.container(current, w, name, "wrapper", False)
            align = FAR if d.place_y == 0 else CENTER
        content = self.component(d, current)
        if d.type == 0:
            content.flags |= align
        if d.type == 0:
            self.stack.append(d)
        saved = self.index
        for i, child in enumerate(node.inputs):
            self.index = depth + 1 + i - 2
            self.build(content, child, depth + 1)
        self.index = saved
        if d.type == 0:
            self.stack.pop()

    def component(self, d, parent):
        name = d.node.name
        if d.type == 0:
            return self.container(parent, d, name, "container",
                                  not d.transparent)
        if d.type == 5:
            v = parent.add(Area(name, "view"))
            v.describe(d)
            return v
        if d.type in (1, 2, 3, 4):
            return self.bank(d, parent)
        # A folder: its tabs and the page shown fill its area. Where the
        # page lies depends on the tabs' text; the pages are laid out apart
        # and not compared.
        f = parent.add(Area(name, "folder"))
        f.describe(d)
        return Area(name, "pages")

    def bank(self, d, parent):
        """One cell per channel in a grid of d.per_row columns."""
        n = d.count
        g = d.copy()
        g.per_row = min(g.per_row, n)
        columns = g.per_row if g.per_row > 0 else 1
        rows = (n + columns - 1) // columns if g.per_row > 0 else n
        cell_parent = parent
        rows_area = None
        if n >= 2:
            g.mode = 1 if rows > 1 else 0
            grid = self.container(parent, g, d.node.name, "grid",
                                  not g.transparent)
            if rows > 1 and columns > 1:
                rows_area = grid
            else:
                cell_parent = grid
            g.width -= 2 * g.margin
            g.height -= 2 * g.margin
            if columns > 1:
                g.width = (g.width - (columns - 1) * g.spacing) / columns
            if rows > 1:
                g.height = (g.height - (rows - 1) * g.spacing) / rows
        column = d.per_row - 1
        last = cell_parent
        for i in range(n):
            column += 1
            if column >= g.per_row:
                column = 0
                if rows_area is not None:
                    g.mode = 0
                    g.margin = 0
                    cell_parent = self.container(rows_area, g, d.node.name,
                                                 "row", not g.transparent)
            cell = cell_parent.add(Area("%s.%s" % (d.node.name,
                                                   d.node.channels[i][0]),
                                        "cell"))
            # A cell stretches in its row and column; it asks at least for
            # its share of the grid.
            cell.sx = cell.sy = True
            cell.w, cell.h = float(int(g.width)), float(int(g.height))
            cell.least = (cell.w, cell.h)
            last = cell
        return last


# --- scaling to the host and window pixels -----------------------------------


def scale_tree(a, sx, sy):
    a.x, a.y, a.w, a.h = a.x * sx, a.y * sy, a.w * sx, a.h * sy
    for c in a.children:
        scale_tree(c, sx, sy)


def apply_offsets(a):
    for c in a.children:
        if c.offset is not None:
            absolute, (ox, oy) = c.offset
            if absolute:
                c.x, c.y = float(int(ox)), float(int(oy))
            else:
                c.x, c.y = c.x + int(ox), c.y + int(oy)
        apply_offsets(c)


def rects(panel, left, top, width, height):
    """Every area in window pixels: (area, left, top, width, height)."""
    area = panel.area
    area.layout()
    apply_offsets(area)
    nw, nh = panel.natural
    sx = width / nw if nw > 0 else 1.0
    sy = height / nh if nh > 0 else 1.0
    scale_tree(area, sx, sy)
    # The area is centred in the host.
    area.x = (width - area.w) * 0.5
    area.y = (height - area.h) * 0.5
    out = []

    def walk(a, ox, oy):
        px, py = ox + rnd(a.x), oy + rnd(a.y)
        pw, ph = rnd(a.w), rnd(a.h)
        out.append((a, left + px, top + height - (py + ph), pw, ph))
        for c in a.children:
            walk(c, px, py)
    walk(area, 0, 0)
    return out


def byte(c):
    return int(math.floor(c * 255.0 + 0.5))


def print_rects(found):
    for a, x, y, w, h in found:
        if a.kind in ("area", "component", "wrapper"):
            continue
        rgb = tuple(byte(c) for c in a.color) if a.color else (-1, -1, -1)
        print("%s %s %d %d %d %d %d %d %d" % ((a.name, a.kind, x, y, w, h) + rgb))


# --- comparing with a grab ---------------------------------------------------


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(None, 4)
    if parts[0] != b"P6":
        raise SystemExit("not a binary PPM: " + path)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4][: w * h * 3]


def near(p, q, tol=8):
    return all(abs(a - b) <= tol for a, b in zip(p, q))


def check(panel, shot, left, top, width, height):
    W, H, pix = read_ppm(shot)

    def at(x, y):
        i = (y * W + x) * 3
        return tuple(pix[i:i + 3])

    found = rects(panel, left, top, width, height)
    faults = []
    drawn = [r for r in found if r[0].kind in
             ("container", "grid", "row", "cell", "view", "folder")]
    def inside_of(r, s, slack=2):
        # s lies in r (a pixel of rounding either way).
        return s[1] >= r[1] - slack and s[2] >= r[2] - slack and \
            s[1] + s[3] <= r[1] + r[3] + slack and \
            s[2] + s[4] <= r[2] + r[4] + slack

    def covered(x, y, owner):
        for r in drawn:
            if r is owner or r[3] <= 0 or r[4] <= 0:
                continue
            if r[1] <= x < r[1] + r[3] and r[2] <= y < r[2] + r[4] and \
                    inside_of(owner, r):
                return True
        return False

    for r in drawn:
        a, x, y, w, h = r
        if w < 8 or h < 8:
            faults.append("%s %s is %dx%d pixels" % (a.kind, a.name, w, h))
            continue
        xs = range(x + 3, x + w - 3, max(1, (w - 6) // 24))
        ys = range(y + 3, y + h - 3, max(1, (h - 6) // 24))
        pts = [(px, py) for px in xs for py in ys
               if 0 <= px < W and 0 <= py < H and not covered(px, py, r)]
        if not pts:
            continue
        if a.kind == "folder":
            # Its selector (tabs, buttons or a menu) heads it: the top band
            # holds the selector's edges and texts, not one plain colour.
            band = [(px, py) for py in range(y + 1, y + max(10, h // 10))
                    for px in range(x + 1, x + w - 1, 2)
                    if 0 <= px < W and 0 <= py < H]
            seen = {}
            for p in band:
                seen[at(*p)] = seen.get(at(*p), 0) + 1
            other = len(band) - max(seen.values()) if seen else 0
            if other < 0.005 * len(band):
                faults.append("folder %s at %d %d %dx%d shows no selector at "
                              "its top" % (a.name, x, y, w, h))
        elif a.color:
            want = tuple(byte(c) for c in a.color)
            good = sum(1 for p in pts if near(at(*p), want))
            if good < 0.95 * len(pts):
                faults.append("%s %s at %d %d %dx%d shows its colour %s on %d of "
                              "%d points" % (a.kind, a.name, x, y, w, h, want,
                                             good, len(pts)))
        else:
            # A cell or a view draws something of its own: it is not the
            # plain colour of the nearest container around it.
            around = None
            for o in drawn:
                if o is not r and o[0].color and inside_of(o, r) and \
                        (around is None or inside_of(around, o)):
                    around = o
            if around is not None:
                want = tuple(byte(c) for c in around[0].color)
                plain = sum(1 for p in pts if near(at(*p), want))
                # A view draws its whole rectangle; a cell's widget may
                # leave its cell's colour around its parts.
                if plain > (0.05 if a.kind == "view" else 0.9) * len(pts):
                    faults.append("%s %s at %d %d %dx%d shows only the colour "
                                  "around it" % (a.kind, a.name, x, y, w, h))
    return faults


def main():
    args = sys.argv[1:]
    if args and args[0] == "--check":
        panel = Panel(args[1])
        faults = check(panel, args[2], *(int(v) for v in args[3:7]))
        for f in faults:
            print(f)
        if not faults:
            print("ok")
        sys.exit(1 if faults else 0)
    panel = Panel(args[0])
    print_rects(rects(panel, *(int(v) for v in args[1:5])))


if __name__ == "__main__":
    main()
