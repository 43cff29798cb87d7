# Transcription of the command conditions (operator precedence,
# numbers vs texts, truth values) written from the rules' text alone.
import re, random, struct
OPS = {"&&":"and","&":"and","||":"or","|":"or","==":"eq","=":"eq","!=":"ne","<>":"ne",
       "<":"lt",">":"gt","<=":"le",">=":"ge","(":"open",")":"close"}
PREC = {"and":2,"or":2,"eq":3,"ne":3,"lt":3,"gt":3,"le":3,"ge":3,"open":1,"close":1}
NUM = re.compile(r'^[+-]*[0-9]*\.?[0-9]*([eE][+-]?[0-9]*)?$')
def isnum(w):
    # optional signs, digits, at most one '.', optional exponent
    return bool(NUM.match(w))
def val(w):
    m = re.match(r'^[+-]*', w); signs = m.group(0); rest = w[len(signs):]
    neg = signs.count('-') % 2 == 1 if len(signs) <= 1 else None
    # C conversion reads at most one sign
    if len(signs) > 1: return 0.0
    try:
        m2 = re.match(r'^([0-9]*\.?[0-9]*)([eE][+-]?[0-9]+)?', rest)
        body = m2.group(0)
        if body in ("", ".") or re.match(r'^\.?[eE]', body): return 0.0
        if re.match(r'^\.?$', m2.group(1)): return 0.0
        v = float(m2.group(1) + (m2.group(2) or ""))
    except ValueError:
        v = 0.0
    return -v if neg else v
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def truth(w):
    if isnum(w): return int(abs(val(w))) != 0
    return w != ""
def apply(op, st):
    if len(st) < 2: raise SyntaxError
    r = st.pop(); l = st.pop()
    if op in ("and","or"):
        a, b = truth(l), truth(r); res = (a and b) if op == "and" else (a or b)
    else:
        if isnum(l) and isnum(r):
            a, b = f32(val(l)), f32(val(r)); c = (a > b) - (a < b)
        else:
            lb, rb = l.encode(), r.encode(); c = (lb > rb) - (lb < rb)
        res = {"eq":c==0,"ne":c!=0,"lt":c<0,"gt":c>0,"le":c<=0,"ge":c>=0}[op]
    st.append("1" if res else "0")
def evalc(words):
    try:
        st, ops, want = [], [], True
        for w in words:
            op = OPS.get(w)
            if op is None:
                if not want: return -1
                st.append(w); want = False
            elif op == "open":
                if not want: return -1
                ops.append(op)
            elif op == "close":
                if want: return -1
                while ops and ops[-1] != "open": apply(ops.pop(), st)
                if not ops: return -1
                ops.pop()
            else:
                if want: return -1
                while ops and ops[-1] != "open" and PREC[ops[-1]] >= PREC[op]: apply(ops.pop(), st)
                ops.append(op); want = True
        if want: return -1
        while ops:
            o = ops.pop()
            if o == "open": return -1
            apply(o, st)
        if len(st) != 1: return -1
        v = st[-1]
        if isnum(v): return 1 if val(v) > 0 else 0
        return 1 if v else 0
    except SyntaxError:
        return -1
random.seed(549)
ATOMS = ["0","1","-1","2.5","2.50","1e1","10","9","-0.5","abc","abd","","+3","1.","x y"]
BIN = ["&&","&","||","|","==","=","!=","<>","<",">","<=",">="]
def gen(d=0):
    if d > 2 or random.random() < 0.4: return [random.choice(ATOMS)]
    if random.random() < 0.2: return ["("] + gen(d+1) + [")"]
    return gen(d+1) + [random.choice(BIN)] + gen(d+1)
cases = []
for _ in range(60):
    w = gen()
    if random.random() < 0.1: w = w + [random.choice(BIN + ["(", ")"])]
    cases.append((w, evalc(w)))
for w, r in cases:
    print("        {{%s}, %d}," % (", ".join('"%s"' % x for x in w), r))
