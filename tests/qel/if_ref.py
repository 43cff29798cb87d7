#!/usr/bin/python3
"""Independent evaluator of the preprocessor's #if expressions, written from
the operator table, and a generator of random expressions.

  if_ref.py SEED COUNT   prints COUNT lines "expression<TAB>result" (result
                         1, 0 or -1 for a syntax error)

Macros known to the evaluator: A = "7", B = " 12 + 1" (reads as 12),
C = " 1" (defined without value), Z = "0", E = " " (an error when read).
"""
import random
import sys

MACROS = {"A": "7", "B": " 12 + 1", "C": " 1", "Z": "0", "E": " "}

# text, precedence (smaller binds tighter)
TABLE = [("&&", 7), ("||", 7), ("==", 5), ("!=", 5), ("<=", 4), (">=", 4),
         ("&", 6), ("|", 6), ("^", 6), ("<", 4), (">", 4), ("+", 3),
         ("-", 3), ("*", 2), ("/", 2), ("%", 2), ("!", 1), ("~", 1),
         ("(", 9), (")", 0)]


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def apply(op, a, b):
    if op == "&&": return int(a != 0 and b != 0)
    if op == "||": return int(a != 0 or b != 0)
    if op == "==": return int(a == b)
    if op == "!=": return int(a != b)
    if op == "<=": return int(a <= b)
    if op == ">=": return int(a >= b)
    if op == "<": return int(a < b)
    if op == ">": return int(a > b)
    if op == "&": return s32(a & b)
    if op == "|": return s32(a | b)
    if op == "^": return s32(a ^ b)
    if op == "+": return s32(a + b)
    if op == "-": return s32(a - b)
    if op == "*": return s32(a * b)
    if op == "/":
        if b == 0: return 1000
        return s32(trunc_div(a, b))
    if op == "%":
        if b == 0: return 0
        return s32(a - trunc_div(a, b) * b)
    if op == "!": return int(b == 0)
    if op == "~": return (~b) & 0xFFFF
    raise ValueError(op)


class Err(Exception):
    pass


def operand(t, i):
    if t[i].isdigit() or t[i] == "-":
        neg = t[i] == "-"
        if neg:
            i += 1
        if t.startswith("0x", i):
            j = i + 2
            while j < len(t) and t[j] in "0123456789abcdefABCDEF":
                j += 1
            v = int(t[i + 2:j], 16) if j > i + 2 else 0
        else:
            j = i
            while j < len(t) and t[j].isdigit():
                j += 1
            d = t[i:j]
            if not d:
                v = 0
            elif d[0] == "0":
                # octal: the leading run of octal digits
                k = 0
                while k < len(d) and d[k] in "01234567":
                    k += 1
                v = int(d[:k], 8)
            else:
                v = int(d)
        v &= 0xFFFFFFFF
        return s32(-v if neg else v), j
    if t[i].isalpha() or t[i] == "_":
        j = i
        while j < len(t) and (t[j].isalnum() or t[j] == "_"):
            j += 1
        name = t[i:j]
        if name == "defined":
            while j < len(t) and t[j].isspace():
                j += 1
            if j >= len(t) or t[j] != "(":
                raise Err()
            j += 1
            k = j
            if k >= len(t) or not (t[k].isalpha() or t[k] == "_"):
                raise Err()
            while k < len(t) and (t[k].isalnum() or t[k] == "_"):
                k += 1
            ident = t[j:k]
            while k < len(t) and t[k].isspace():
                k += 1
            if k >= len(t) or t[k] != ")":
                raise Err()
            return int(ident in MACROS), k + 1
        if name not in MACROS:
            return 0, j
        body = MACROS[name].lstrip()
        if not body:
            raise Err()
        m = 0
        neg = False
        if body[m] in "+-":
            neg = body[m] == "-"
            m += 1
        digits = ""
        while m < len(body) and body[m].isdigit():
            digits += body[m]
            m += 1
        v = int(digits) if digits else 0
        return s32(-v if neg else v), j
    raise Err()


def evaluate(t):
    if not t:
        return -1
    vals, ops = [], []

    def reduce():
        op = ops.pop()
        if op in ("(", ")") or len(vals) < 2:
            raise Err()
        b = vals.pop()
        a = vals.pop()
        vals.append(apply(op, a, b))

    prec = dict(TABLE)
    last = False
    i = 0
    try:
        while True:
            while i < len(t) and t[i].isspace():
                i += 1
            if i >= len(t):
                break
            op = None
            if not (t[i] == "-" and i + 1 < len(t) and t[i + 1].isdigit()):
                for text, _ in TABLE:
                    if t.startswith(text, i):
                        op = text
                        break
            if op is None:
                if last:
                    return -1
                v, i = operand(t, i)
                vals.append(v)
                last = True
                continue
            i += len(op)
            if op == "(":
                if last:
                    return -1
                ops.append(op)
                continue
            if op == ")":
                if not last:
                    return -1
                while True:
                    if not ops:
                        return -1
                    if ops[-1] == "(":
                        break
                    reduce()
                ops.pop()
                continue
            if op in ("!", "~"):
                if last:
                    return -1
                vals.append(0)
                last = True
            if not last:
                return -1
            while ops and prec[op] >= prec[ops[-1]]:
                reduce()
            ops.append(op)
            last = False
        while ops:
            reduce()
    except Err:
        return -1
    if not vals:
        return 0
    return int(vals[-1] != 0)


def random_expr(rng, depth=0):
    r = rng.random()
    if depth > 3 or r < 0.3:
        kind = rng.randrange(7)
        if kind == 0:
            return str(rng.randrange(0, 100))
        if kind == 1:
            return str(rng.choice([0, 1, 2147483647, 65536, 46341]))
        if kind == 2:
            return "-" + str(rng.randrange(0, 50))
        if kind == 3:
            return rng.choice(["0x7fffffff", "0x80000000", "010", "08", "0x1F"])
        if kind == 4:
            return rng.choice(["A", "B", "C", "Z", "Q"])
        if kind == 5:
            return rng.choice(["defined(A)", "defined( Q )", "defined (C)"])
        return str(rng.randrange(-3, 4))
    if r < 0.4:
        return rng.choice(["!", "~", "! ", "!!"]) + random_expr(rng, depth + 1)
    if r < 0.5:
        return "(" + random_expr(rng, depth + 1) + ")"
    op = rng.choice([t for t, _ in TABLE if t not in "!~()"])
    sep = rng.choice([" ", " ", " ", ""])
    return random_expr(rng, depth + 1) + sep + op + sep + random_expr(rng, depth + 1)


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for _ in range(count):
        e = random_expr(rng)
        if rng.random() < 0.05:
            e = e + rng.choice([")", "(", " 3", " E", "defined A"])
        print(e + "\t" + str(evaluate(e)))


if __name__ == "__main__":
    main()
