#!/usr/bin/python3
"""Prints the messages of a MIDI file as mido reads them, one a line:
"<time in ns> <message bytes in hex>", times through tick2second and the
file's tempo changes. Usage: midi_read.py <file>"""

import sys

import mido


def main(path):
    mid = mido.MidiFile(path)
    print('type', mid.type, 'tracks', len(mid.tracks))
    tempo = 500000
    for track in mid.tracks:
        seconds = 0.0
        for msg in track:
            seconds += mido.tick2second(msg.time, mid.ticks_per_beat, tempo)
            if msg.is_meta:
                if msg.type == 'set_tempo':
                    tempo = msg.tempo
                continue
            print(int(round(seconds * 1e9)), bytes(msg.bytes()).hex())


if __name__ == '__main__':
    main(sys.argv[1])
