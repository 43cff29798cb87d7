#!/usr/bin/python3
"""An independent reader of the preset list file (text form), written from
its grammar: the list version, the entry count and entries, the current
index; each entry's version, name, times by version, colour and data
records; each record's version, CHOP path and optional clip. Prints one
line for the list, one per entry and one per record, in the form the C++
test prints, then "answer 0" or "answer -1" (a bad word or an early end:
the entries read so far are kept)."""
import colorsys
import sys


class Bad(Exception):
    pass


class Words:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def skip_space(self):
        while self.pos < len(self.text) and self.text[self.pos].isspace():
            self.pos += 1

    def word(self):
        self.skip_space()
        if self.pos >= len(self.text):
            raise Bad("end")
        start = self.pos
        while self.pos < len(self.text) and not self.text[self.pos].isspace():
            self.pos += 1
        return self.text[start:self.pos]

    def integer(self):
        w = self.word()
        try:
            return int(w)
        except ValueError:
            raise Bad(w)

    def number(self):
        w = self.word()
        try:
            return float(w)
        except ValueError:
            raise Bad(w)

    def name(self):
        """One word, or a quoted text; a backslash before a double quote or
        a backslash is dropped."""
        self.skip_space()
        if self.pos >= len(self.text):
            raise Bad("end")
        quoted = self.text[self.pos] == '"'
        if quoted:
            self.pos += 1
        out = []
        while self.pos < len(self.text):
            c = self.text[self.pos]
            if quoted and c == '"':
                self.pos += 1
                return "".join(out)
            if not quoted and c.isspace():
                break
            if c == "\\" and self.pos + 1 < len(self.text) and \
                    self.text[self.pos + 1] in '"\\':
                self.pos += 1
                c = self.text[self.pos]
            out.append(c)
            self.pos += 1
        if quoted:
            raise Bad("unclosed text")
        return "".join(out)

    def clip(self):
        """A clip's text form: braces around keyword = value pairs and one
        brace group per track. Answers (track count, track length)."""
        if self.word() != "{":
            raise Bad("clip")
        depth, tracks, length, expect = 1, 0, 1, None
        while depth:
            w = self.word()
            if w == "{":
                depth += 1
                if depth == 2:
                    tracks += 1
            elif w == "}":
                depth -= 1
            elif w == "=":
                continue
            elif expect == "tracklength":
                length = int(w)
                expect = None
            elif w == "tracklength" and depth == 1:
                expect = w
        return tracks, length


def colour(k):
    r, g, b = colorsys.hsv_to_rgb(((2 * k) % 13) / 13.0, 0.3, 0.5)
    return "RGB", (r, g, b)


def read(text):
    words = Words(text)
    entries, current, answer = [], -1, 0
    k = 0
    try:
        version = words.integer()
        if version >= 1:
            count = words.integer()
            for _ in range(count):
                e = {"name": "", "in": 0.0, "home": 0.0, "length": 0.0,
                     "seq": 0, "preset": 0, "records": []}
                e["space"], e["rgb"] = colour(k)
                k += 1
                entries.append(e)
                ev = words.integer()
                if ev < 1:
                    continue
                e["name"] = words.name()
                if ev == 1:
                    a, b, s = words.number(), words.number(), words.integer()
                    e.update({"in": a, "home": a, "length": b - a, "seq": s})
                elif ev in (2, 3):
                    a, h, s = words.number(), words.number(), words.integer()
                    p = words.integer() if ev == 3 else 0
                    n = words.number()
                    e.update({"in": a, "home": h, "seq": s, "preset": p,
                              "length": n})
                if words.word() != "UT_Color":
                    raise Bad("colour")
                space = words.word()
                if space not in ("RGB", "HSV", "HSL"):
                    raise Bad(space)
                e["space"] = space
                e["rgb"] = (words.number(), words.number(), words.number())
                for _ in range(words.integer()):
                    r = {"path": "", "clip": None}
                    e["records"].append(r)
                    if words.integer() != 1:
                        continue
                    r["path"] = words.name()
                    if words.integer():
                        r["clip"] = words.clip()
            if version >= 2:
                c = words.integer()
                current = c if 0 <= c < count else -1
    except Bad:
        answer = -1
    return entries, current, answer


def main():
    with open(sys.argv[1], encoding="latin-1") as f:
        entries, current, answer = read(f.read())
    print("list current %d entries %d" % (current, len(entries)))
    for e in entries:
        print("entry %s in %.6g home %.6g length %.6g seq %d preset %d "
              "colour %s %.4f %.4f %.4f records %d" % (
                  e["name"], e["in"], e["home"], e["length"], e["seq"],
                  e["preset"], e["space"], e["rgb"][0], e["rgb"][1],
                  e["rgb"][2], len(e["records"])))
        for r in e["records"]:
            clip = "none" if r["clip"] is None else "%dx%d" % r["clip"]
            print("record %s clip %s" % (r["path"], clip))
    print("answer %d" % answer)


if __name__ == "__main__":
    main()
