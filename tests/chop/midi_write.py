#!/usr/bin/python3
"""Writes the MIDI files of the MIDI In tests with mido into a folder.
Usage: midi_write.py <folder>

Every file is format 0, 480 ticks per quarter note at 120 beats per minute,
so one tick is 1/960 s and one sample at rate 60 is 16 ticks: events are
placed on whole samples (at(n) is sample n)."""

import os
import struct
import sys

from mido import Message, MetaMessage, MidiFile, MidiTrack
from mido.midifiles.midifiles import encode_variable_int

TPB = 480
TICKS_PER_SAMPLE = 16  # at rate 60


def at(sample):
    return sample * TICKS_PER_SAMPLE


def write(folder, name, events, end_sample):
    """events: (sample, message) pairs; the file ends at end_sample."""
    mid = MidiFile(type=0, ticks_per_beat=TPB)
    tr = MidiTrack()
    mid.tracks.append(tr)
    tr.append(MetaMessage('set_tempo', tempo=500000, time=0))
    now = 0
    for sample, msg in sorted(events, key=lambda e: e[0]):
        tick = at(sample)
        tr.append(msg.copy(time=tick - now))
        now = tick
    tr.append(MetaMessage('end_of_track', time=at(end_sample) - now))
    save(mid, os.path.join(folder, name + '.mid'))


def save(mid, path):
    """mido's own save refuses system common and real-time messages in a
    file; the readers of files take them as single messages. Each message
    is mido's bytes after mido's variable-length delta, without running
    status; sysex as mido writes it (F0, length, data, F7)."""
    if not any(m.type in ('clock', 'songpos') for m in mid.tracks[0]):
        mid.save(path)
        return
    data = bytearray()
    for msg in mid.tracks[0]:
        data.extend(encode_variable_int(msg.time))
        if msg.type == 'sysex':
            data.append(0xF0)
            data.extend(encode_variable_int(len(msg.data) + 1))
            data.extend(msg.data)
            data.append(0xF7)
        else:
            data.extend(msg.bytes())
    with open(path, 'wb') as out:
        out.write(b'MThd' + struct.pack('>LHHH', 6, 0, 1, mid.ticks_per_beat))
        out.write(b'MTrk' + struct.pack('>L', len(data)) + bytes(data))


def sysex(*data):
    return Message('sysex', data=list(data))


def main(folder):
    on = lambda ch, n, v: Message('note_on', channel=ch, note=n, velocity=v)
    off = lambda ch, n: Message('note_off', channel=ch, note=n, velocity=0)
    cc = lambda ch, c, v: Message('control_change', channel=ch, control=c, value=v)

    # Multiplexed notes: 61 is outside the scope.
    write(folder, 'mux', [(5, on(0, 60, 100)), (8, on(0, 61, 90)), (12, off(0, 60)),
                          (14, off(0, 61)), (20, on(0, 60, 80)), (25, off(0, 60))], 40)
    # Controller 7 ramp, pressure and pitch steps, program change 0.
    write(folder, 'voice', [(10, cc(0, 7, 0)), (20, cc(0, 7, 127)),
                            (10, Message('aftertouch', channel=0, value=10)),
                            (20, Message('aftertouch', channel=0, value=100)),
                            (10, Message('pitchwheel', channel=0, pitch=0)),
                            (20, Message('pitchwheel', channel=0, pitch=-8192)),
                            (15, Message('program_change', channel=0, program=0))], 30)
    # 14-bit controller 7: the most significant half, then its partner 39;
    # an unpaired 39 at the end.
    write(folder, 'wide', [(10, cc(0, 7, 3)), (12, cc(0, 39, 5)), (18, cc(0, 39, 9))], 30)
    # Parameter-number pairs: 98 waits for its 99 and is then answered; a
    # 99 waits for its 98. The same for 100 and 101, a 101 first.
    write(folder, 'paramnum', [(8, cc(0, 98, 5)), (12, cc(0, 99, 2)), (20, cc(0, 99, 1)),
                               (24, cc(0, 98, 127)), (6, cc(0, 101, 3)), (9, cc(0, 100, 4)),
                               (16, cc(0, 100, 7)), (22, cc(0, 101, 0))], 30)
    # Unwrap: 120 then 10 in "0 to 1".
    write(folder, 'unwrap', [(10, cc(0, 7, 120)), (20, cc(0, 7, 10))], 30)
    # Separate notes on two MIDI channels; off and on in one sample.
    write(folder, 'notes', [(10, on(0, 60, 64)), (15, off(0, 60)), (15, on(0, 60, 127)),
                            (22, off(0, 60)), (20, on(1, 60, 32)), (24, off(1, 60)),
                            (12, Message('polytouch', channel=0, note=60, value=50))], 30)
    # Clocks: 24 ticks a sample apart ending at 30 (the first beat), the
    # second beat 20 samples later (snaps), the third 30 later (moves).
    clocks = []
    for s in range(7, 31):
        clocks.append((s, Message('clock')))
    step = 20 / 24.0
    for k in range(1, 25):
        clocks.append((30 + round(k * step), Message('clock')))
    for k in range(1, 25):
        clocks.append((50 + round(k * 30 / 24.0), Message('clock')))
    write(folder, 'clock', clocks, 100)
    # The default bar message with value byte 56, then one clock.
    write(folder, 'bar', [(2, sysex(0x7F, 0x00, 0x03, 0x01, 0x00, 56)), (3, Message('clock'))],
          300)
    # Exclusive values and a song position.
    write(folder, 'sysex', [(10, sysex(0x43, 0x10, 0x01, 0x02)),
                            (20, sysex(0x43, 0x10, 0x00, 0x05)),
                            (25, sysex(0x44, 0x10, 0x00, 0x05)),
                            (15, Message('songpos', pos=144))], 30)


if __name__ == '__main__':
    main(sys.argv[1])
