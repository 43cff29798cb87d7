#!/usr/bin/python3
"""Writes a few standard MIDI files with mido and, beside each, the events
mido reads back from it: one line per non-meta event in playing order,
"<time in ns> <message bytes in hex>"; times come from mido's tick
conversion, starting at one quarter note a second. Usage: gen_midi_files.py <output folder>"""

import os
import sys

import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack


def notes(channel, start_note, count, step, velocity=100):
    out = []
    for i in range(count):
        out.append(Message('note_on', channel=channel, note=start_note + i,
                           velocity=velocity, time=step if i else 0))
        out.append(Message('note_off', channel=channel, note=start_note + i,
                           velocity=0, time=step // 2))
    return out


def format0_running_status():
    mid = MidiFile(type=0, ticks_per_beat=96)
    tr = MidiTrack()
    mid.tracks.append(tr)
    # Consecutive note-ons on one channel are written with running status.
    for i in range(8):
        tr.append(Message('note_on', channel=3, note=60 + i, velocity=90,
                          time=48))
    for i in range(8):
        tr.append(Message('note_on', channel=3, note=60 + i, velocity=0,
                          time=0 if i else 96))
    tr.append(Message('control_change', channel=3, control=7, value=100,
                      time=5))
    tr.append(Message('control_change', channel=3, control=10, value=64,
                      time=0))
    return mid


def format0_tempo_sysex():
    mid = MidiFile(type=0, ticks_per_beat=480)
    tr = MidiTrack()
    mid.tracks.append(tr)
    # No tempo at the start: the file begins at one quarter note a second.
    tr.append(Message('program_change', channel=9, program=12, time=0))
    tr.append(Message('note_on', channel=9, note=36, velocity=127, time=480))
    tr.append(MetaMessage('set_tempo', tempo=400000, time=240))
    tr.append(Message('pitchwheel', channel=1, pitch=-2000, time=480))
    tr.append(Message('aftertouch', channel=1, value=33, time=100))
    tr.append(Message('sysex', data=[0x7F, 0x10, 0x20, 0x30], time=17))
    tr.append(MetaMessage('set_tempo', tempo=1234567, time=999))
    tr.append(Message('polytouch', channel=15, note=70, value=5, time=20000))
    tr.append(Message('note_off', channel=9, note=36, velocity=10, time=3))
    return mid


def format1_tempo_map():
    mid = MidiFile(type=1, ticks_per_beat=192)
    conductor = MidiTrack()
    mid.tracks.append(conductor)
    conductor.append(MetaMessage('track_name', name='tempo', time=0))
    conductor.append(MetaMessage('set_tempo', tempo=600000, time=0))
    conductor.append(MetaMessage('set_tempo', tempo=300000, time=384))
    conductor.append(MetaMessage('set_tempo', tempo=750000, time=500))
    conductor.append(MetaMessage('set_tempo', tempo=250000, time=1000))
    for ch, base, step in ((0, 40, 96), (5, 70, 130)):
        tr = MidiTrack()
        mid.tracks.append(tr)
        tr.extend(notes(ch, base, 12, step))
    # A third track with events at the very times of the first one's.
    tr = MidiTrack()
    mid.tracks.append(tr)
    tr.extend(notes(2, 50, 12, 96))
    return mid


def format1_long_deltas_sysex():
    mid = MidiFile(type=1, ticks_per_beat=960)
    conductor = MidiTrack()
    mid.tracks.append(conductor)
    conductor.append(MetaMessage('set_tempo', tempo=90000, time=70000))
    tr = MidiTrack()
    mid.tracks.append(tr)
    tr.append(Message('sysex', data=list(range(0, 127)) + list(range(0, 73)),
                      time=3))
    tr.append(Message('note_on', channel=4, note=1, velocity=2, time=200000))
    tr.append(Message('note_on', channel=4, note=2, velocity=3,
                      time=2000000))
    tr.append(Message('control_change', channel=4, control=1, value=127,
                      time=0x0FFFFFFF))
    return mid


def dump(path, out):
    mid = MidiFile(path)
    # Before the first Set Tempo a quarter note lasts one second (ticks per
    # second equal the division), in the place of mido's 120 beats a
    # minute; mido's tick conversion does the rest.
    tempo = 1000000
    seconds = 0.0
    with open(out, 'w') as f:
        for msg in mido.merge_tracks(mid.tracks):
            if msg.time:
                seconds += mido.tick2second(msg.time, mid.ticks_per_beat,
                                            tempo)
            if msg.type == 'set_tempo':
                tempo = msg.tempo
            if msg.is_meta:
                continue
            f.write('%d %s\n' % (round(seconds * 1e9),
                                 ''.join('%02x' % b for b in msg.bytes())))


def main():
    folder = sys.argv[1]
    makers = {
        'format0_running_status': format0_running_status,
        'format0_tempo_sysex': format0_tempo_sysex,
        'format1_tempo_map': format1_tempo_map,
        'format1_long_deltas_sysex': format1_long_deltas_sysex,
    }
    for name, make in makers.items():
        path = os.path.join(folder, name + '.mid')
        make().save(path)
        dump(path, os.path.join(folder, name + '.expected'))
        print(name)


if __name__ == '__main__':
    main()
