#!/usr/bin/python3
"""Transcription of the Event operator's gates and envelope stages.

Reads a JSON object: "parms" (attack time, attack level, decay time,
sustain time, sustain min, sustain max, release time, release level) and
"cooks", each a cook time "t", the gate channel "gates" and what the
operator gave: "index", "value", "state", "input", "time" (one entry per
live event, oldest first). Exit status 0 when every cook matches.
"""
import json
import sys

SHORTEST = 0.001


class Event:
    def __init__(self, index, t, parms):
        self.index, self.last, self.parms = index, t, parms
        self.stage, self.stage_time, self.time = 0, 0.0, 0.0
        self.value, self.state, self.input = 0.0, 0.0, 0.0

    def step(self, gate, t):
        at, al, dt_, st, smin, smax, rt, rl = self.parms
        dt = t - self.last
        self.last = t
        self.input = float(gate)
        if self.stage == 4:
            self.value, self.state = rl, 4.0
            return False
        duration = [at, dt_, st, rt][self.stage]
        f = 1.0 if duration < SHORTEST else self.stage_time / duration
        was = self.stage
        if f >= 1:
            if self.stage == 0:
                self.value, self.stage = al, 1
            elif self.stage == 1:
                self.value, self.stage = smin, 2
            elif self.stage == 2:
                self.value = smax
                if gate == 0:
                    self.stage = 3
            else:
                self.value, self.stage = rl, 4
            self.stage_time = 0.0
        else:
            self.value = [f * al, (1 - f) * al + f * smin, (1 - f) * smin + f * smax,
                          (1 - f) * smax + f * rl][self.stage]
        if self.stage != was:
            f = 0.0
        self.state = self.stage + f
        if dt > 0:
            self.time += dt
            self.stage_time += dt
        return True


def main():
    spec = json.load(open(sys.argv[1]))
    parms = spec["parms"]
    memory, events, bad = [], [], 0
    for n, cook in enumerate(spec["cooks"]):
        t, gates = cook["t"], cook["gates"]
        if len(gates) > len(memory):
            memory += [-1] * (len(gates) - len(memory))
        memory = memory[:len(gates)]
        for i, g in enumerate(gates):
            on = 1 if g > 0 else 0
            if memory[i] == 0 and on:
                events.append(Event(i, t, parms))
            memory[i] = on
        kept = []
        for e in events:
            if e.index < len(gates) and e.step(memory[e.index], t):
                kept.append(e)
        events = kept
        want = {"index": [e.index for e in events], "value": [e.value for e in events],
                "state": [e.state for e in events], "input": [e.input for e in events],
                "time": [e.time for e in events]}
        for key, w in want.items():
            got = cook[key]
            if not w:
                w = [0.0]
            if len(got) != len(w) or any(abs(a - b) > 1e-4 for a, b in zip(got, w)):
                bad += 1
                print("cook", n, "t", t, key, "want", w, "got", got)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
