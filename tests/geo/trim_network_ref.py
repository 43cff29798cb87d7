# Transcription of the trim curve network's cycle search, written from its
# description: straight open curves added one by one, crossings become nodes,
# breadth-first search from the newest node, the first closed cycle is the area.
import bisect, random, sys

def cross(p, q, r, s):
    # segment p->q against r->s: (t on first, s on second) or None
    d1 = (q[0]-p[0], q[1]-p[1]); d2 = (s[0]-r[0], s[1]-r[1])
    den = d1[0]*d2[1] - d1[1]*d2[0]
    if abs(den) < 1e-3: return 'bad'
    w = (r[0]-p[0], r[1]-p[1])
    t = (w[0]*d2[1] - w[1]*d2[0]) / den
    u = (w[0]*d1[1] - w[1]*d1[0]) / den
    if -0.02 < t < 0.02 or 0.98 < t < 1.02 or -0.02 < u < 0.02 or 0.98 < u < 1.02: return 'bad'
    if 0 <= t <= 1 and 0 <= u <= 1: return (t, u)
    return None

class Net:
    def __init__(self):
        self.state = -1; self.curves = []; self.lists = []; self.nodes = []
    def param(self, n, c):
        a, b, ta, tb, _ = self.nodes[n]
        return ta if a == c else tb
    def insert(self, c, n):
        keys = [self.param(m, c) for m in self.lists[c]]
        self.lists[c].insert(bisect.bisect_left(keys, self.param(n, c)), n)
    def add(self, seg):
        self.curves.append(seg); self.lists.append([])
        if self.state >= 0: return 0
        N = len(self.curves) - 1; added = 0
        for j in range(N):
            h = cross(seg[0], seg[1], self.curves[j][0], self.curves[j][1])
            if h == 'bad': raise ValueError
            if h is None: continue
            self.nodes.append([N, j, h[0], h[1], -1]); n = len(self.nodes) - 1
            self.insert(N, n); self.insert(j, n); added += 1
        if added: self.search(len(self.nodes) - 1)
        return 1 if self.state >= 0 else 0
    def neighbours(self, v):
        out = []
        for c in (self.nodes[v][0], self.nodes[v][1]):
            l = self.lists[c]; i = l.index(v)
            if i > 0: out.append(l[i-1])
            if i + 1 < len(l): out.append(l[i+1])
        return out
    def search(self, start):
        visited = {start}; self.nodes[start][4] = -1; queue = [start]
        while queue:
            v = queue.pop(0); nb = self.neighbours(v)
            if not nb: return
            for w in nb:
                if w == self.nodes[v][4]: continue
                if w not in visited:
                    visited.add(w); self.nodes[w][4] = v; queue.append(w); continue
                chain = []; c = w
                while c != -1: chain.append(c); c = self.nodes[c][4]
                c = v
                while c not in chain: c = self.nodes[c][4]
                k = chain.index(c)
                for i in range(k, 0, -1): self.nodes[chain[i]][4] = chain[i-1]
                self.nodes[w][4] = v; self.state = v; return
    def area(self):
        pts = []; n = self.state
        while True:
            a, b, ta, tb, _ = self.nodes[n]
            p, q = self.curves[a]
            pts.append((p[0] + (q[0]-p[0])*ta, p[1] + (q[1]-p[1])*ta))
            n = self.nodes[n][4]
            if n == self.state: break
        s = 0
        for i in range(len(pts)):
            x0, y0 = pts[i]; x1, y1 = pts[(i+1) % len(pts)]
            s += x0*y1 - x1*y0
        return abs(s) / 2, len(pts)

rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
out = 0
while out < 8:
    k = rnd.randint(4, 8)
    segs = [((round(rnd.uniform(-4, 4), 2), round(rnd.uniform(-4, 4), 2)),
             (round(rnd.uniform(-4, 4), 2), round(rnd.uniform(-4, 4), 2))) for _ in range(k)]
    net = Net()
    try:
        ans = [net.add(s) for s in segs]
    except ValueError:
        continue
    if net.state < 0: continue
    a, m = net.area()
    if m < 4 or a < 0.05: continue  # keep cycles beyond a triangle
    flat = ', '.join('{%g, %g, %g, %g}' % (s[0][0], s[0][1], s[1][0], s[1][1]) for s in segs)
    print('        {{%s}, {%s}, %.6f}, // %d corners' % (flat, ', '.join(map(str, ans)), a, m))
    out += 1
