#!/usr/bin/python3
"""Reference for the QEL runtime tests: a per-element interpreter of QEL
assembly over the test op group, and a generator of random structured
programs.

The interpreter runs a program one element at a time with real jumps: no
masks and no optimiser. Branches jump when their condition fails, loops
jump back, "break" leaves the innermost loop, "returninline" jumps to the
innermost "popinline", "return@" ends the element.

A second interpreter runs every element at once over a mask of disable
depths, as the control ops are defined: a branch disables the elements
whose condition fails and its end op enables them again, and "return@"
ends the run for every element, also for those a branch had disabled.
Programs without "return@" give the same results in both. Conditions are
taken as varying (one value per element); the ops' uniform forms differ
from that only when an "if" on a true uniform condition is met with every
element disabled, which the programs here avoid around a "return@".

    qel_ref.py gen SEED COUNT OUTFILE [returns]
writes COUNT random programs with inputs, parameter words, a mask and the
outputs the interpreter computes for them; with "returns" the programs
also end the run early under branches on varying conditions, and the
masked interpreter computes the outputs.

    qel_ref.py eval INFILE OUTFILE
reads cases in the same form without their "out" and "e" lines and
writes them with the outputs of the masked interpreter.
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
            else:
                self.compute(name, op, args, values, e)
            pc = nxt

    def compute(self, name, op, args, values, e):
        """One data op for one element."""
        v = lambda k: values[args[k]]
        if name == "set" or name == "hooked":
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

    def run_masked(self, values, depth):
        """values: one dict of name -> value per element; depth: the
        disable depth of each element (0 runs). Both are updated."""
        n = len(values)
        stack = []
        pc = 0
        steps = 0

        def disable(i):
            depth[i] += 1

        def enable(i):
            if depth[i]:
                depth[i] -= 1

        while 0 <= pc < len(self.instrs):
            steps += 1
            if steps > 100000:
                raise RuntimeError("runaway")
            op, args = self.instrs[pc]
            name = op.split("@")[0]
            # A condition an element never wrote counts as 0 (only disabled
            # elements read one, and only where it changes no result).
            cond = lambda k: [values[i].get(args[k], 0) for i in range(n)]
            label = lambda: self.labels[args[0]]
            nxt = pc + 1
            if name == "return":
                return
            elif name in ("nop", "sleep"):
                pass
            elif name == "if":
                c = cond(1)
                trues = 0
                for i in reversed(range(n)):
                    if not c[i]:
                        disable(i)
                    else:
                        trues += 1
                if not trues:
                    nxt = label()
            elif name == "else":
                c = cond(1)
                falses = 0
                for i in reversed(range(n)):
                    if c[i]:
                        disable(i)
                    else:
                        enable(i)
                        falses += 1
                if not falses:
                    nxt = label()
            elif name == "endel":
                c = cond(0)
                for i in range(n):
                    if c[i]:
                        enable(i)
            elif name == "endif":
                c = cond(0)
                for i in range(n):
                    if not c[i]:
                        enable(i)
            elif name == "bwhile":
                for i in range(n):
                    if depth[i]:
                        depth[i] += 1
            elif name == "while":
                c = cond(1)
                running = 0
                for i in reversed(range(n)):
                    if depth[i] == 0:
                        if not c[i]:
                            disable(i)
                        else:
                            running += 1
                if not running:
                    for i in range(n):
                        enable(i)
                    nxt = label()
            elif name in ("break", "returninline"):
                for i in range(n):
                    if depth[i] == 0:
                        disable(i)
            elif name == "jump":
                nxt = label()
            elif name == "pushinline":
                stack.append(list(depth))
                if not any(d == 0 for d in depth):
                    nxt = label()
            elif name == "popinline":
                depth[:] = stack.pop()
            else:
                for i in range(n):
                    if depth[i] == 0:
                        self.compute(name, op, args, values[i], i)
            pc = nxt


def vadd(a, b):
    if isinstance(a, list):
        return [f32(x + y) for x, y in zip(a, b)]
    return f32(a + b)


def vsub(a, b):
    if isinstance(a, list):
        return [f32(x - y) for x, y in zip(a, b)]
    return f32(a - b)


def start_values(prog, params, p):
    values = {}
    for name, (typ, storage, default, exported) in prog.decls.items():
        if storage in ("parm", "const"):
            values[name] = params.get(name, default)
    values["P"] = f32(p)
    values["out"] = f32(-1)
    return values


def results_of(prog, values):
    exports = {n: values[n] for n, d in prog.decls.items() if d[3]}
    return (values["out"], exports)


def run(text, inputs, params, mask):
    """Runs every active element; returns (out, exports) per element, None
    for inactive elements. out starts at -1 (the caller's fill)."""
    prog = Program(text)
    results = []
    for e, p in enumerate(inputs):
        if mask[e]:
            results.append(None)
            continue
        values = start_values(prog, params, p)
        prog.run_element(e, values)
        results.append(results_of(prog, values))
    return results


def run_masked(text, inputs, params, mask):
    """As run, with every element at once over the mask."""
    prog = Program(text)
    values = [start_values(prog, params, p) for p in inputs]
    prog.run_masked(values, [1 if m else 0 for m in mask])
    return [None if mask[e] else results_of(prog, values[e])
            for e in range(len(inputs))]


# ---------------------------------------------------------------------------
# Random structured programs.

class Gen:
    def __init__(self, rng, returns=False):
        self.rng = rng
        self.lines = []
        self.label_no = 0
        # With returns, every branch tests a varying condition of its own,
        # computed for every element before anything else: a branch counts
        # the true conditions of disabled elements too, which decides
        # whether a "return@" inside it ends the run, so none may be left
        # unwritten.
        self.returns = returns
        self.prologue = []

    def label(self):
        self.label_no += 1
        return ":L%d" % self.label_no

    def emit(self, s):
        self.lines.append(s)

    def fsrc(self, defined):
        return self.rng.choice(sorted(defined) + ["P", "k", "e", "half", "two", "zero",
                                                  "one"])

    def cond(self, c, defined):
        """Computes a condition; returns its name."""
        if not self.returns:
            self.emit("lt %s %s %s" % (c, self.fsrc(defined), self.fsrc(defined)))
            return c
        c = "r%d" % len(self.prologue)
        self.prologue.append("lt %s P %s" % (c, self.fsrc(set())))
        return c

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
        if self.returns:
            kinds += ["return"]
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
            c = self.cond(c, defined)
            end = self.label()
            self.emit("if %s %s" % (end, c))
            self.emit("break")
            self.emit(end)
            self.emit("endif %s" % c)
        elif kind == "retinline":
            c = "c%d" % depth
            c = self.cond(c, defined)
            end = self.label()
            self.emit("if %s %s" % (end, c))
            self.emit("returninline")
            self.emit(end)
            self.emit("endif %s" % c)
        elif kind == "return":
            # A branch whose then-part ends the run, after writing what the
            # else-part (when there is one) writes too.
            c = "c%d" % depth
            c = self.cond(c, defined)
            l1 = self.label()
            self.emit("if %s %s" % (l1, c))
            if r.random() < 0.5:
                self.block(depth + 1, set(defined), in_loop, in_inline)
            self.emit("set out %s" % self.fsrc(defined))
            if r.random() < 0.5:
                self.emit("add e %s" % self.fsrc(defined))
            self.emit("return@")
            if r.random() < 0.5:
                l2 = self.label()
                self.emit(l1)
                self.emit("else %s %s" % (l2, c))
                self.emit("set out %s" % self.fsrc(defined))
                if depth < 3 and r.random() < 0.5:
                    self.block(depth + 1, set(defined), in_loop, in_inline)
                self.emit(l2)
                self.emit("endel %s" % c)
            else:
                self.emit(l1)
                self.emit("endif %s" % c)
        elif kind in ("if", "ifelse"):
            c = "c%d" % depth
            c = self.cond(c, defined)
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
        start = len(self.lines)
        defined = set()
        self.block(0, defined, False, False)
        self.lines[start:start] = ["_decl r%d int local" % k for k in range(len(self.prologue))] + \
            self.prologue
        # Exported parameter and the output.
        d("add e %s" % self.fsrc(defined))
        d("set out %s" % self.fsrc(defined))
        return "\n".join(self.lines) + "\n"


def fmt(x):
    return repr(float(x))


def write_case(f, p, args, mask, inputs, results, text):
    f.write("program %d\n" % p)
    f.write("args %s\n" % args)
    f.write("mask %s\n" % " ".join(map(str, mask)))
    f.write("in %s\n" % " ".join(fmt(x) for x in inputs))
    f.write("out %s\n" % " ".join("-" if r is None else fmt(r[0]) for r in results))
    f.write("e %s\n" % " ".join("-" if r is None else fmt(r[1]["e"]) for r in results))
    f.write("text\n")
    f.write(text)
    f.write("end\n")


def generate(seed, count, path, returns=False):
    rng = random.Random(seed)
    with open(path, "w") as f:
        for p in range(count):
            g = Gen(rng, returns)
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
            if returns:
                mask = [0] * n
            results = (run_masked if returns else run)(text, inputs, params, mask)
            write_case(f, p, args, mask, inputs, results, text)


def evaluate(inpath, outpath):
    """Fills in the outputs of hand-written cases."""
    with open(inpath) as f:
        lines = f.read().split("\n")
    with open(outpath, "w") as out:
        i = 0
        while i < len(lines):
            words = lines[i].split()
            i += 1
            if not words or words[0] != "program":
                continue
            case = {"program": int(words[1]), "args": "", "mask": [], "in": []}
            while lines[i] != "text":
                w = lines[i].split()
                if w and w[0] == "args":
                    case["args"] = " ".join(w[1:])
                elif w and w[0] == "mask":
                    case["mask"] = [int(x) for x in w[1:]]
                elif w and w[0] == "in":
                    case["in"] = [float(x) for x in w[1:]]
                i += 1
            i += 1
            text = ""
            while lines[i] != "end":
                text += lines[i] + "\n"
                i += 1
            i += 1
            params = {}
            words = case["args"].split()
            for k in range(0, len(words) - 1):
                if words[k] == "k":
                    params["k"] = f32(float(words[k + 1]))
                elif words[k] == "e" and words[k + 1] == "(":
                    params["e"] = f32(float(words[k + 2]))
            results = run_masked(text, case["in"], params, case["mask"])
            write_case(out, case["program"], case["args"], case["mask"], case["in"],
                       results, text)


if __name__ == "__main__":
    if len(sys.argv) in (5, 6) and sys.argv[1] == "gen":
        generate(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                 len(sys.argv) == 6 and sys.argv[5] == "returns")
    elif len(sys.argv) == 4 and sys.argv[1] == "eval":
        evaluate(sys.argv[2], sys.argv[3])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)
