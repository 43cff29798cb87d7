#!/usr/bin/python3
"""Reference for the QEL runtime tests: a per-element interpreter of QEL
assembly over the test op group, and a generator of random structured
programs.

The interpreter runs a program one element at a time with real jumps: no
masks and no optimiser. Branches jump when their condition fails, loops
jump back, "break" leaves the innermost loop, "returninline" jumps to the
innermost "popinline", "return@" ends the element.

    qel_ref.py gen SEED COUNT OUTFILE
writes COUNT random programs with inputs, parameter words, a mask and the
outputs the interpreter computes for them.
"""
import random
import sys

import numpy as np

F32 = np.float32


def f32(x):
    return F32(x)


# ---------------------------------------------------------------------------
# The interpreter.

TYPES = {"vector4": 4, "vector": 3, "float": 1, "int": 1, "string": 1,
         "matrix3": 9, "matrix": 16}


class Program:
    def __init__(self, text):
        self.decls = {}    # name -> (type, storage, default, exported)
        self.instrs = []   # (op, [args])
        self.labels = {}   # label -> instruction index
        for raw in text.splitlines():
            words = raw.split()
            if not words or words[0].startswith("#"):
                continue
            w = words[0]
            if w == "_decl":
                name, typ, storage = words[1], words[2], words[3]
                n = TYPES[typ]
                exported = storage == "export"
                if exported:
                    storage = "parm"
                default = None
                if storage in ("parm", "const"):
                    if typ == "int":
                        default = int(words[4])
                    else:
                        default = [f32(float(x)) for x in words[4:4 + n]]
                        if typ == "float":
                            default = default[0]
                self.decls[name] = (typ, storage, default, exported)
            elif w == "_code_end":
                break
            elif w.startswith(":"):
                self.labels[w] = len(self.instrs)
            elif w.startswith("_"):
                continue
            else:
                self.instrs.append((w, words[1:]))
        self._structure()

    def _structure(self):
        # The exit of the innermost loop around each break and the
        # popinline of the innermost inline body around each returninline.
        self.break_to = {}
        self.return_to = {}
        loops = []    # [while index or None]
        inlines = []  # pushinline target
        for i, (op, args) in enumerate(self.instrs):
            if op == "bwhile":
                loops.append(None)
            elif op.startswith("while"):
                loops[-1] = self.labels[args[0]]
            elif op == "break":
                self.break_to[i] = loops[-1]
            elif op.startswith("pushinline"):
                inlines.append(self.labels[args[0]])
            elif op == "returninline":
                self.return_to[i] = inlines[-1]
            elif op == "popinline":
                inlines.pop()
            if loops and loops[-1] is not None and i + 1 == loops[-1]:
                loops.pop()
            # A closing jump ends its loop.
            while loops and loops[-1] is not None and loops[-1] == i + 1:
                loops.pop()

    def run_element(self, e, values):
        """values: name -> value for this element (updated in place)."""
        pc = 0
        steps = 0
        while 0 <= pc < len(self.instrs):
            steps += 1
            if steps > 100000:
                raise RuntimeError("runaway")
            op, args = self.instrs[pc]
            name = op.split("@")[0]
            v = lambda k: values[args[k]]
            nxt = pc + 1
            if name == "return":
                return
            elif name in ("nop", "sleep", "bwhile", "endif", "endel", "popinline",
                          "pushinline"):
                pass
            elif name == "if":
                if not v(1):
                    nxt = self.labels[args[0]]
            elif name == "else":
                if v(1):
                    nxt = self.labels[args[0]]
            elif name == "while":
                if not v(1):
                    nxt = self.labels[args[0]]
            elif name == "jump":
                nxt = self.labels[args[0]]
            elif name == "break":
                nxt = self.break_to[pc]
            elif name == "returninline":
                nxt = self.return_to[pc]
            elif name == "set" or name == "hooked":
                values[args[0]] = values[args[1]]
            elif name == "add":
                values[args[0]] = vadd(v(0), v(1))
            elif name == "sub":
                values[args[0]] = vsub(v(0), v(1))
            elif name == "mul":
                values[args[0]] = [f32(a * v(1)) for a in v(0)]
            elif name == "dot":
                a, b = v(1), v(2)
                s = float(a[0]) * float(b[0]) + float(a[1]) * float(b[1]) + \
                    float(a[2]) * float(b[2])
                values[args[0]] = f32(s)
            elif name == "lt":
                values[args[0]] = 1 if v(1) < v(2) else 0
            elif name == "elem":
                values[args[0]] = f32(e)
            elif name == "sum":
                s = f32(0)
                for k in range(1, len(args)):
                    s = f32(s + v(k))
                values[args[0]] = s
            elif name == "emit":
                pass
            else:
                raise RuntimeError("unknown op " + op)
            pc = nxt


def vadd(a, b):
    if isinstance(a, list):
        return [f32(x + y) for x, y in zip(a, b)]
    return f32(a + b)


def vsub(a, b):
    if isinstance(a, list):
        return [f32(x - y) for x, y in zip(a, b)]
    return f32(a - b)


def run(text, inputs, params, mask):
    """Runs every active element; returns (out, exports) per element, None
    for inactive elements. out starts at -1 (the caller's fill)."""
    prog = Program(text)
    results = []
    for e, p in enumerate(inputs):
        if mask[e]:
            results.append(None)
            continue
        values = {}
        for name, (typ, storage, default, exported) in prog.decls.items():
            if storage in ("parm", "const"):
                values[name] = params.get(name, default)
        values["P"] = f32(p)
        values["out"] = f32(-1)
        prog.run_element(e, values)
        exports = {n: values[n] for n, d in prog.decls.items() if d[3]}
        results.append((values["out"], exports))
    return results


# ---------------------------------------------------------------------------
# Random structured programs.

class Gen:
    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.label_no = 0

    def label(self):
        self.label_no += 1
        return ":L%d" % self.label_no

    def emit(self, s):
        self.lines.append(s)

    def fsrc(self, defined):
        return self.rng.choice(sorted(defined) + ["P", "k", "e", "half", "two", "zero",
                                                  "one"])

    def stmt(self, depth, defined, in_loop, in_inline):
        r = self.rng
        floats = ["x0", "x1", "x2", "x3"]
        kinds = ["set", "set", "add", "sum", "elem", "vec", "setout"]
        if depth < 3:
            kinds += ["if", "ifelse", "loop", "inline"]
        if in_loop and not in_inline:
            kinds += ["break"]
        if in_inline and not in_loop:
            kinds += ["retinline"]
        kind = r.choice(kinds)
        if kind == "set":
            d = r.choice(floats)
            self.emit("set %s %s" % (d, self.fsrc(defined)))
            defined.add(d)
        elif kind == "add":
            if not defined:
                return
            d = r.choice(sorted(defined))
            self.emit("add %s %s" % (d, self.fsrc(defined)))
        elif kind == "sum":
            d = r.choice(floats)
            args = [self.fsrc(defined) for _ in range(r.randint(1, 3))]
            self.emit("sum@FFF %s %s" % (d, " ".join(args)))
            defined.add(d)
        elif kind == "elem":
            d = r.choice(floats)
            self.emit("elem %s" % d)
            defined.add(d)
        elif kind == "vec":
            d = r.choice(floats)
            self.emit("set v vc")
            self.emit("mul v %s" % self.fsrc(defined))
            self.emit("%s v vd" % r.choice(["add", "sub"]))
            self.emit("dot %s v vc" % d)
            defined.add(d)
        elif kind == "setout":
            self.emit("set out %s" % self.fsrc(defined))
        elif kind == "break":
            c = "c%d" % depth
            self.emit("lt %s %s %s" % (c, self.fsrc(defined), self.fsrc(defined)))
            end = self.label()
            self.emit("if %s %s" % (end, c))
            self.emit("break")
            self.emit(end)
            self.emit("endif %s" % c)
        elif kind == "retinline":
            c = "c%d" % depth
            self.emit("lt %s %s %s" % (c, self.fsrc(defined), self.fsrc(defined)))
            end = self.label()
            self.emit("if %s %s" % (end, c))
            self.emit("returninline")
            self.emit(end)
            self.emit("endif %s" % c)
        elif kind in ("if", "ifelse"):
            c = "c%d" % depth
            self.emit("lt %s %s %s" % (c, self.fsrc(defined), self.fsrc(defined)))
            l1 = self.label()
            self.emit("if %s %s" % (l1, c))
            self.block(depth + 1, set(defined), in_loop, in_inline)
            if kind == "ifelse":
                l2 = self.label()
                self.emit(l1)
                self.emit("else %s %s" % (l2, c))
                self.block(depth + 1, set(defined), in_loop, in_inline)
                self.emit(l2)
                self.emit("endel %s" % c)
            else:
                self.emit(l1)
                self.emit("endif %s" % c)
        elif kind == "loop":
            i = "i%d" % depth
            c = "w%d" % depth
            bound = r.choice(["P", "k", "two", "three", "zero"])
            self.emit("set %s zero" % i)
            self.emit("bwhile")
            top = self.label()
            self.emit(top)
            self.emit("lt %s %s %s" % (c, i, bound))
            end = self.label()
            self.emit("while %s %s" % (end, c))
            self.block(depth + 1, set(defined), True, False)
            self.emit("add %s one" % i)
            self.emit("jump %s" % top)
            self.emit(end)
        elif kind == "inline":
            end = self.label()
            self.emit("pushinline %s" % end)
            self.block(depth + 1, set(defined), False, True)
            self.emit(end)
            self.emit("popinline")

    def block(self, depth, defined, in_loop, in_inline):
        for _ in range(self.rng.randint(1, 4)):
            self.stmt(depth, defined, in_loop, in_inline)

    def program(self):
        d = self.emit
        d("_decl P float Variable")
        d("_decl out float Variable")
        d("_decl k float parm 1.5")
        d("_decl e float export 0.5")
        for c in ("zero 0", "one 1", "two 2", "three 3", "half 0.5"):
            name, val = c.split()
            d("_decl %s float const %s" % (name, val))
        d("_decl vc vector const 1 0.5 2")
        d("_decl vd vector const 0.25 -1 3")
        d("_decl v vector local")
        for n in range(4):
            d("_decl x%d float local" % n)
        for n in range(5):
            d("_decl c%d int local" % n)
            d("_decl w%d int local" % n)
            d("_decl i%d float local" % n)
        defined = set()
        self.block(0, defined, False, False)
        # Exported parameter and the output.
        d("add e %s" % self.fsrc(defined))
        d("set out %s" % self.fsrc(defined))
        return "\n".join(self.lines) + "\n"


def fmt(x):
    return repr(float(x))


def generate(seed, count, path):
    rng = random.Random(seed)
    with open(path, "w") as f:
        for p in range(count):
            g = Gen(rng)
            text = g.program()
            n = rng.choice([1, 5, 37, 256])
            inputs = [rng.randint(0, 16) * 0.25 for _ in range(n)]
            mask = [1 if rng.random() < 0.2 else 0 for _ in range(n)]
            if rng.random() < 0.3:
                mask = [0] * n
            k = rng.randint(0, 12) * 0.25
            params = {"k": f32(k)}
            args = "k %s" % fmt(k)
            if rng.random() < 0.5:
                ev = rng.randint(-8, 8) * 0.5
                params["e"] = f32(ev)
                args += " e ( %s )" % fmt(ev)
            results = run(text, inputs, params, mask)
            f.write("program %d\n" % p)
            f.write("args %s\n" % args)
            f.write("mask %s\n" % " ".join(map(str, mask)))
            f.write("in %s\n" % " ".join(fmt(x) for x in inputs))
            f.write("out %s\n" % " ".join("-" if r is None else fmt(r[0]) for r in results))
            f.write("e %s\n" % " ".join("-" if r is None else fmt(r[1]["e"]) for r in results))
            f.write("text\n")
            f.write(text)
            f.write("end\n")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "gen":
        generate(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)
