#!/usr/bin/python3
"""Reference tokens of the dialog-description text form.

Reads inputs separated by a line holding only "\x00--\x00" from the file
named on the command line (bytes) and prints, for each input, one line:
the tokens separated by spaces, each as CODE, CODE:TEXT (text in hex) for
strings and identifiers, CODE:NUMBER (%.9g) for numbers and CODE:VALUE for
character literals. The rules are those of the language's lexer: skipped
blanks and comments, words, strings, character literals, ":=", signed
numbers and single characters, with a push-back buffer of 32 characters.
The keyword codes come from the keyword file given second ("name code"
lines).
"""
import struct
import sys

SEPARATOR = b"\x00--\x00\n"
TEXT_MAX = 2047


class Lexer:
    def __init__(self, data, keywords):
        self.data = data
        self.pos = 0
        self.back = []
        self.keywords = keywords

    def getc(self):
        if self.back:
            return self.back.pop()
        if self.pos >= len(self.data):
            return -1
        c = self.data[self.pos]
        self.pos += 1
        return c

    def ungetc(self, c):
        if c != -1 and len(self.back) < 32:
            self.back.append(c)

    def token(self):
        # 1. Blanks and comments.
        while True:
            c = self.getc()
            if c in (0x20, 0x09, 0x0A):
                continue
            if c == ord("#"):
                while c not in (0x0A, -1):
                    c = self.getc()
                if c == -1:
                    return None
                continue
            break
        if c == -1:
            return None
        ch = chr(c)
        # 2. Words.
        if ch.isascii() and (ch.isalpha() or ch in "_$"):
            word = bytearray()
            while c != -1 and (chr(c).isascii() and
                               (chr(c).isalnum() or chr(c) in "._/!%>$")):
                word.append(c)
                c = self.getc()
            self.ungetc(c)
            code = self.keywords.get(bytes(word))
            if code:
                return str(code)
            return "258:" + bytes(word).hex()
        # 3. Strings.
        if ch == '"':
            text = bytearray()
            while True:
                c = self.getc()
                if c in (-1, ord('"')):
                    break
                if c == ord("\\"):
                    c = self.getc()
                    if c == -1:
                        break
                elif c == 0x0A:
                    continue
                if len(text) < TEXT_MAX:
                    text.append(c)
            if text[:1] == b'"':
                text = text[1:]
            if text[-1:] == b'"':
                text = text[:-1]
            return "257:" + bytes(text).hex()
        # 4. Character literals.
        if ch == "'":
            read = []
            c1 = self.getc()
            read.append(c1)
            value = c1
            if c1 == ord("\\"):
                value = self.getc()
                read.append(value)
            close = self.getc()
            read.append(close)
            if value != -1 and close == ord("'"):
                return "260:%d" % (value - 256 if value > 127 else value)
            for r in reversed(read):
                self.ungetc(r)
            return str(ord("'"))
        # 5. The assignment.
        if ch == ":":
            n = self.getc()
            if n == ord("="):
                return "379"
            self.ungetc(n)
            return str(c)
        # 6. Numbers.
        sign = None
        if ch in "+-":
            n = self.getc()
            if n != -1 and (chr(n).isdigit() and chr(n).isascii() or n == ord(".")):
                sign = ch
                c = n
            else:
                self.ungetc(n)
                return str(c)
        if c == ord(".") or (0x30 <= c <= 0x39):
            ints = ""
            while 0x30 <= c <= 0x39:
                ints += chr(c)
                c = self.getc()
            frac = None
            if c == ord("."):
                after = self.getc()
                if not ints and not (0x30 <= after <= 0x39):
                    self.ungetc(after)
                    if sign:
                        self.ungetc(ord("."))
                        return str(ord(sign))
                    return str(ord("."))
                frac = ""
                c = after
                while 0x30 <= c <= 0x39:
                    frac += chr(c)
                    c = self.getc()
            self.ungetc(c)
            value = float((ints or "0") + "." + (frac or "0"))
            if sign == "-":
                value = -value
            # Built in double precision, handed over as a float.
            value = struct.unpack("f", struct.pack("f", value))[0]
            return "259:%.9g" % value
        # 7. Any other character.
        return str(c)


def main():
    keywords = {}
    with open(sys.argv[2], "rb") as f:
        for line in f:
            w = line.split()
            if len(w) == 2:
                keywords[w[0]] = int(w[1])
    with open(sys.argv[1], "rb") as f:
        inputs = f.read().split(SEPARATOR)
    for data in inputs[:-1] if inputs and inputs[-1] == b"" else inputs:
        lexer = Lexer(data, keywords)
        tokens = []
        while True:
            t = lexer.token()
            if t is None:
                break
            tokens.append(t)
        print(" ".join(tokens))


if __name__ == "__main__":
    main()
