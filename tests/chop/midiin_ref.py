#!/usr/bin/python3
"""Reference of the MIDI In operator's file cook, written from its
description: reads a MIDI file with mido (times through tick2second), puts
each message on a sample (floor(t / 1000 us * rate + 0.5), limited to the
range) and applies the layout, holding, ramp, clock, bar and exclusive
rules to build the expected channels.

Input file: one case per line, "<midi file>|<parameters>|<channels>", the
parameters "key=value" separated by ";" (cooks=N repeats the cook on one
node: each cook reads the file from its start, unwrapping from its first
message, so the channels do not depend on the cooks before), the channels
the operator cooked as "name=v v v" separated by ";".
Prints every difference; exits 1 when any was found."""

import math
import sys

import mido

DEFAULTS = {
    'channel': '1-16', 'prefix': 'ch', 'notename': 'n', 'notescope': '60', 'notemeth': '1',
    'velocity': '0', 'velname': '', 'aftername': '', 'pressname': '', 'notenorm': '1',
    'pitchname': '', 'controlname': 'c', 'controltype': '0', 'controlind': '7',
    'format': '0', 'norm': '1', 'unwrap': '0', 'progname': '', 'pulsename': '',
    'rampname': '', 'rampperiod': '', 'rampstart': '', 'ticks': '24', 'barname': '',
    'barperiod': '', 'barstart': '', 'barmsg': 'f0 7f * 03 01 * V f7', 'songpos': '',
    'exname1': '', 'exmsg1': '', 'rate': '60', 'cooks': '1'}

FIRSTS = [(0, 128), (0, 1), (1, 1), (2, 1), (4, 1), (5, 1), (6, 1), (7, 1), (8, 1),
          (10, 1), (11, 1), (12, 2), (16, 4), (64, 1), (65, 1), (66, 1), (67, 1), (68, 1),
          (69, 1), (70, 10), (80, 4), (84, 1), (91, 5), (98, 1), (100, 1)]

END, ANY, VALUE = -4, -3, -1


def partner_of(c):
    """The other half of a 14-bit controller pair: c + 32 below 32, c - 32
    from 32 to 63; 98 and 99, 100 and 101 pair with each other."""
    if c < 32:
        return c + 32
    if c < 64:
        return c - 32
    return {98: 99, 99: 98, 100: 101, 101: 100}.get(c, -1)


def numbers(text, count):
    """The numbers a numeric pattern selects: words of ranges a-b, each
    number once; numbers past count - 1 are dropped."""
    out = []
    for word in text.split()[:10]:
        if word == '*':
            rng = range(count)
        elif '-' in word[1:]:
            a, b = word.split('-', 1)
            a, b = min(int(a), count), min(int(b), count)
            rng = range(a, b + 1) if a <= b else range(a, b - 1, -1)
        else:
            rng = [int(word)]
        for n in rng:
            # Numbers past the last are dropped.
            if n < count and n not in out:
                out.append(n)
    return out


def parse_pattern(text):
    words = []
    for w in text.split()[:127]:
        if w in ('V', 'v'):
            words.append(VALUE)
        elif w == '*':
            words.append(ANY)
        else:
            v = 0
            for ch in w:
                v = v * 16 + (int(ch, 16) if ch in '0123456789abcdefABCDEF' else 0)
                if v > 255:
                    v = 256
                    break
            words.append(v)
    return words + [END]


def read_messages(path, channels):
    """(time ns, status, data1, data2, sysex bytes) of the non-meta
    messages, channel messages only on the listed MIDI channels."""
    mid = mido.MidiFile(path)
    # Before a Set Tempo a quarter note lasts one second.
    tempo = 1000000
    out = []
    last = 0
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            # The reader keeps whole nanoseconds, cut toward zero.
            ns = int(mido.tick2second(tick, mid.ticks_per_beat, tempo) * 1e9)
            last = max(last, ns)
            if msg.is_meta:
                if msg.type == 'set_tempo':
                    tempo = msg.tempo
                continue
            b = msg.bytes()
            if b[0] < 0xF0 and (b[0] & 15) not in channels:
                continue
            if b[0] == 0xF0:
                out.append([ns, 0xF0, 0, 0, b[:-1] + [0xF7] if b[-1] != 0xF7 else b])
            else:
                out.append([ns, b[0], b[1] if len(b) > 1 else 0, b[2] if len(b) > 2 else 0, []])
    return out, last


class Node:
    def cook(self, path, p):
        # Every cook reads the file from its start: the clock's state starts
        # over with it, beat and bar periods included (live reception keeps
        # the periods from cook to cook; a file cook that kept them would
        # place its first beats by the cook before, and the same file would
        # cook to other channels the second time).
        self.clock_ticks = 0
        self.last_beat = 0
        self.beat_period = 15
        self.bar_period = 120.0
        rate = float(p['rate'])
        # A number past 16 names no MIDI channel and selects none (a walk
        # that stopped at 16 would bring it back to channel 16).
        chans = [n - 1 for n in numbers(p['channel'], 17) if 1 <= n <= 16]
        msgs, end_ns = read_messages(path, chans)
        used = [False] * len(msgs)
        write_end = int(end_ns / 1e9 * rate)
        length = write_end + 1

        def pos(ns):
            v = math.floor((ns // 1000) * 0.000001 * rate + 0.5)
            return min(max(v, 0), write_end)

        def write(data, fv, a, tv, b, interp):
            a = min(max(a, 0), length - 1)
            b = min(max(b, 0), length - 1)
            span = b - a if a <= b else length - a + b
            for k in range(span + 1):
                data[(a + k) % length] = fv + (tv - fv) * k / span if interp and span else tv
            if b + 1 < length:
                data[b + 1] = data[b]

        class Hold:
            def __init__(self, data):
                self.data = data
                self.change = 0
                data[0] = 0.0  # a new channel's state value

            def value(self, at, v, ramp=False):
                if at < self.change:
                    write(self.data, v, at, v, self.change, False)
                    return
                old = self.data[min(max(self.change, 0), length - 1)]
                if ramp:
                    write(self.data, old, self.change, v, at, True)
                else:
                    write(self.data, old, self.change, old, at, False)
                    self.data[min(max(at, 0), length - 1)] = v
                self.change = at

            def end(self):
                v = self.data[self.change]
                if self.change < write_end:
                    write(self.data, v, self.change, v, write_end, False)

        out = {}
        per = p['prefix'] != ''
        mcs = chans if per else [None]

        def name(plain, mc):
            return plain if mc is None else p['prefix'] + str(mc + 1) + plain

        def new(n):
            out[n] = [0.0] * length
            return out[n]

        def mine(m, mc):
            return mc is None or (m[1] & 15) == mc

        # Notes.
        scope = numbers(p['notescope'], 128)
        sep = p['notemeth'] == '1'
        norm_notes = p['notenorm'] == '1'
        for n in scope:
            for mc in mcs:
                ndata = new(name(p['notename'] + str(n), mc)) if p['notename'] and sep else None
                vdata = (new(name(p['velname'] + str(n), mc))
                         if p['velname'] and p['velocity'] == '2' else None)
                adata = new(name(p['aftername'] + str(n), mc)) if p['aftername'] else None
                if not (ndata or vdata or adata):
                    continue
                hn = Hold(ndata) if ndata else None
                hv = Hold(vdata) if vdata else None
                ha = Hold(adata) if adata else None
                last = -100000
                for i, m in enumerate(msgs):
                    kind = m[1] & 0xF0
                    if used[i] or kind not in (0x80, 0x90, 0xA0) or m[2] != n or not mine(m, mc):
                        continue
                    if kind in (0x80, 0x90):
                        at = pos(m[0])
                        if at == last:
                            m[0] += int(1e9 / max(1, int(rate)))
                            at += 1
                        if at > write_end:
                            continue
                        used[i] = True
                        if kind == 0x80:
                            vals = (0.0, 0.0)
                        else:
                            v = m[3] / 127.0 if norm_notes else float(m[3])
                            vals = (v if p['velocity'] == '1' or v == 0 else 1.0, v)
                        if hn:
                            hn.value(at, vals[0])
                        if hv:
                            hv.value(at, vals[1])
                        last = at
                    elif ha:
                        used[i] = True
                        at = pos(m[0])
                        if at == last:
                            m[0] += int(1e9 / max(1, int(rate)))
                            continue
                        ha.value(at, m[3] / 127.0 if norm_notes else float(m[3]))
                        last = at
                for h in (hn, hv, ha):
                    if h:
                        h.end()
        if p['notename'] and not sep:
            for mc in mcs:
                h = Hold(new(name(p['notename'], mc)))
                held = 0
                for m in msgs:
                    kind = m[1] & 0xF0
                    if kind not in (0x80, 0x90) or not mine(m, mc) or m[2] not in scope:
                        continue
                    at = pos(m[0])
                    if kind == 0x90 and m[3] != 0:
                        h.value(at, float(m[2]))
                        held = m[2]
                    elif m[2] == held:
                        h.value(at, -1.0)
                        held = -1
                h.end()

        # Clock, bar and song position.
        def channel_if(key):
            return new(p[key]) if p[key] else None
        pulse = channel_if('pulsename')
        ramp = channel_if('rampname')
        tstart = channel_if('rampstart')
        tperiod = channel_if('rampperiod')
        bar = channel_if('barname')
        bstart = channel_if('barstart')
        bperiod = channel_if('barperiod')
        bar_words = parse_pattern(p['barmsg'])
        ticks = max(1, int(p['ticks']))
        pending = None
        largest = -1
        for i, m in enumerate(msgs):
            if m[1] == 0xF0:
                value, ok = 0.0, True
                for k, byte in enumerate(m[4]):
                    w = bar_words[k] if k < len(bar_words) else END
                    if w == END:
                        break
                    if w == VALUE:
                        value = float(byte)
                    elif w != ANY and w != byte:
                        ok = False
                        break
                if ok:
                    pending = value
                continue
            if m[1] != 0xF8:
                continue
            sync = pending
            pending = None
            if sync is not None:
                self.clock_ticks = ticks
            at = pos(m[0])
            largest = max(largest, at)
            at = min(max(at, 0), length - 1)
            used[i] = True
            self.clock_ticks += 1
            if self.clock_ticks >= ticks:
                beat = at - self.last_beat
                if beat < 0:
                    beat += length
                self.clock_ticks = 0
                if pulse:
                    pulse[at] = 1.0
                if abs(beat - self.beat_period) < 10:
                    at = self.last_beat + self.beat_period
                    beat = self.beat_period
                self.beat_period = max(1, int(0.8 * self.beat_period + 0.2 * beat + 0.5))
                self.last_beat = at
                if ramp:
                    write(ramp, 0.0, at % length, 1.0, (at + self.beat_period - 1) % length, True)
                    write(ramp, 1.0, (at + self.beat_period) % length,
                          1.0, (at + 2 * self.beat_period - 1) % length, False)
                if tstart:
                    tstart[:] = [self.last_beat / rate] * length
                if tperiod:
                    tperiod[:] = [self.beat_period / rate] * length
            if sync is not None:
                tempo = max(1, int(sync + 64))
                self.bar_period = rate * 240 / tempo
                b = float(largest)
                if bar and self.bar_period >= 1:
                    bar[:] = [0.0] * length
                    written = 0.0
                    while written < length - self.bar_period:
                        write(bar, 0.0, int(b) % length, 1.0,
                              int(b + self.bar_period - 1) % length, True)
                        b += self.bar_period
                        written += self.bar_period
                if bstart:
                    bstart[:] = [b / rate] * length
                if bperiod:
                    bperiod[:] = [self.bar_period / rate] * length
        if p['songpos']:
            h = Hold(new(p['songpos']))
            for i, m in enumerate(msgs):
                if not used[i] and m[1] == 0xF2:
                    used[i] = True
                    h.value(pos(m[0]), float(m[3] * 128 + m[2]))
            h.end()

        # Exclusive channel 1.
        if p['exname1']:
            data = new(p['exname1'])
            words = parse_pattern(p['exmsg1'])
            value, at0 = 0.0, 0
            for i, m in enumerate(msgs):
                if used[i] or m[1] != 0xF0:
                    continue
                v, ok = 0, True
                for k, byte in enumerate(m[4]):
                    w = words[k]
                    if w == END:
                        break
                    if w == VALUE:
                        v = v * 256 + byte
                    elif w != ANY and w != byte:
                        ok = False
                        break
                if not ok:
                    continue
                at = pos(m[0])
                used[i] = True
                if at0 <= at:
                    write(data, value, at0, v / 127.0, at, True)
                at0, value = at, v / 127.0
            if at0 <= write_end:
                write(data, value, at0, value, write_end, False)

        # Controllers.
        if p['controlname']:
            ctype = int(p['controltype'])
            first, count = FIRSTS[ctype]
            wide = p['format'] == '1' and not 13 <= ctype <= 22
            if count < 2:
                ctrls = [first]
            else:
                ctrls = [i if ctype == 0 else first + i - 1
                         for i in numbers(p['controlind'], 128) if ctype == 0 or i <= count]
            if wide:
                ctrls = [c for c in ctrls if not (32 <= c <= 63 and c - 32 in ctrls)
                         and not (c == 98 and 99 in ctrls) and not (c == 100 and 101 in ctrls)]
            mode = int(p['norm'])
            unwrap = p['unwrap'] == '1'
            pend = {}
            for c in ctrls:
                for mc in mcs:
                    data = new(name(p['controlname'] + str(c), mc))
                    h = Hold(data)
                    for i, m in enumerate(msgs):
                        if used[i] or m[1] & 0xF0 != 0xB0 or not mine(m, mc):
                            continue
                        if wide and (c < 64 or 98 <= c <= 101):
                            if m[2] not in (c, partner_of(c)):
                                continue
                            # Most significant halves: 0 to 31, 99, 101.
                            msb = m[2] < 32 or m[2] in (99, 101)
                            # Halves pair only within one MIDI channel (the
                            # status byte is part of the key): without
                            # per-channel naming every listed MIDI channel
                            # feeds one channel, and an MSB of one channel
                            # with an LSB of another would make a value
                            # that neither sender sent.
                            other = (m[1], partner_of(m[2]), not msb)
                            if pend.get(other):
                                half = pend[other].pop()
                                raw = m[3] * 128 + half if msb else half * 128 + m[3]
                            else:
                                pend.setdefault((m[1], m[2], msb), []).append(m[3])
                                continue
                            h14 = True
                        elif m[2] == c:
                            used[i] = True
                            raw = m[3]
                            h14 = False
                        else:
                            continue
                        half = 8192.0 if h14 else 64.0
                        if mode == 3:
                            v = 1.0 if raw >= half else 0.0
                        else:
                            v, rng = [(raw, 2 * half), (raw / (2 * half - 1), 1.0),
                                      ((raw - (half - 1)) / half, 2.0)][mode]
                            if unwrap:
                                prev = data[min(max(h.change, 0), length - 1)]
                                d = math.fmod(v - prev, rng)
                                v = d - rng + prev if d > rng / 2 else (
                                    d + rng + prev if d < -rng / 2 else d + prev)
                        h.value(pos(m[0]), v, ramp=True)
                    h.end()

        # Pitch wheel, pressure, program change.
        for key, status in (('pitchname', 0xE0), ('pressname', 0xD0), ('progname', 0xC0)):
            if not p[key]:
                continue
            for mc in mcs:
                h = Hold(new(name(p[key], mc)))
                for i, m in enumerate(msgs):
                    if used[i] or m[1] & 0xF0 != status or not mine(m, mc):
                        continue
                    used[i] = True
                    if status == 0xE0:
                        v = ((m[3] - 64) * 128 + m[2]) / 8192.0
                    elif status == 0xD0:
                        v = m[2] / 127.0 if norm_notes else float(m[2])
                    else:
                        v = float(m[2] + 1)
                    h.value(pos(m[0]), v)
                h.end()
        return out


def main(path):
    failures = 0
    for line in open(path):
        line = line.rstrip('\n')
        if not line:
            continue
        midi, params, channels = line.split('|')
        p = dict(DEFAULTS)
        for kv in filter(None, params.split(';')):
            k, v = kv.split('=', 1)
            p[k] = v
        node = Node()
        for _ in range(int(p['cooks'])):
            want = node.cook(midi, p)
        got = {}
        for part in filter(None, channels.split(';')):
            k, v = part.split('=', 1)
            got[k] = [float(x) for x in v.split()]
        case = midi.rsplit('/', 1)[-1] + ' ' + params
        if sorted(got) != sorted(want):
            print(case, 'channels', sorted(got), 'want', sorted(want))
            failures += 1
            continue
        for k in want:
            w, g = want[k], got[k]
            if len(w) != len(g):
                print(case, k, 'length', len(g), 'want', len(w))
                failures += 1
                continue
            for i, (a, b) in enumerate(zip(g, w)):
                if abs(a - b) > 1e-5 * max(1.0, abs(b)):
                    print(case, k, 'sample', i, 'got', a, 'want', b)
                    failures += 1
                    break
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main(sys.argv[1])
