#!/usr/bin/python3
"""Stands in for the player in the plug-in tests.

Started as: fake_player.py -plugin BLOCK FILE. Reads the plug-in block from
/dev/shm with the block's layout written out independently of the C++
declaration ('<II256s512s', 776 bytes), copies the synth file, and writes
a report into $KV_FAKE_PLAYER_OUT: one file per start, a line
"key=value" per fact.

With KV_FAKE_PLAYER_STAY set it then stays, as a player does, until it is
ended; with KV_FAKE_PLAYER_WINDOW set it first writes that number into the
block's player window, as the player does once its window exists. The
report carries its pid and the real path it was started as.
"""
import os
import shutil
import struct
import sys
import time

LAYOUT = '<II256s512s'


def main():
    out = os.environ.get('KV_FAKE_PLAYER_OUT')
    if not out:
        return 2
    report = {'argv': sys.argv[1:], 'size': struct.calcsize(LAYOUT),
              'pid': os.getpid(), 'program': os.path.realpath(sys.argv[0])}
    if len(sys.argv) == 4 and sys.argv[1] == '-plugin':
        block = sys.argv[2]
        with open('/dev/shm/' + block, 'rb') as f:
            data = f.read()
        report['blocksize'] = len(data)
        host, player, bg, track = struct.unpack(LAYOUT, data[:776])
        report['host'] = host
        report['background'] = bg.split(b'\0')[0].decode('latin-1')
        report['track'] = track.split(b'\0')[0].decode('latin-1')
        report['bgLastByte'] = bg[-1]
        copy = os.path.join(out, 'copy-%d.kvs' % os.getpid())
        shutil.copyfile(sys.argv[3], copy)
        report['copy'] = copy
        report['mode'] = oct(os.stat(os.path.dirname(sys.argv[3])).st_mode & 0o777)
    tmp = os.path.join(out, '.run-%d' % os.getpid())
    with open(tmp, 'w') as f:
        for k, v in report.items():
            f.write('%s=%s\n' % (k, ' '.join(v) if isinstance(v, list) else v))
    window = os.environ.get('KV_FAKE_PLAYER_WINDOW')
    if window and len(sys.argv) == 4:
        with open('/dev/shm/' + sys.argv[2], 'r+b') as f:
            f.seek(4)
            f.write(struct.pack('<I', int(window)))
    os.rename(tmp, os.path.join(out, 'run-%d.txt' % os.getpid()))
    if os.environ.get('KV_FAKE_PLAYER_STAY'):
        time.sleep(120)
    return 0


if __name__ == '__main__':
    sys.exit(main())
