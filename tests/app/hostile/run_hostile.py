#!/usr/bin/python3
# Manual check: packs synths built to exhaust the player (memory, per-frame
# work, huge declared clips, loads that start each other, sockets waited
# for, event floods) from the default synth with a replaced start script,
# runs the player on each under its own Xvfb for a while and reports
# whether it lives, its peak resident memory, its CPU use once loaded, the
# frames it drew a second and the lines of dropped events. Synths whose
# scripts keep the player busy by design are judged by their frames
# instead of their CPU use. Not part of the test suite: a run takes minutes.
#
#   tests/app/hostile/run_hostile.py [build dir] [synth name ...]
import math, os, shutil, subprocess, sys, tempfile, time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build')
ONLY = sys.argv[2:]
SECONDS = 30

MEMBERS = {
    'rle.clip': '{ tracklength = 134217727 tracks = 1 { data_rle = @134217727 0.5 } }\n',
    'many.clip': '{ tracklength = 1 tracks = 10000000 }\n',
    # 512,000 points and one ordered group listing them from the last.
    'walk.geo': ('PGEO V5\nNPoints 512000 NPrims 0\nNPointGroups 1 NPrimGroups 0\n'
                 'NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n' +
                 ''.join('%d 0 0 1\n' % i for i in range(512000)) +
                 'walk ordered\n512000 ' + '1' * 512000 + '\n512000 ' +
                 ' '.join(str(i) for i in range(511999, -1, -1)) +
                 '\nbeginExtra\nendExtra\n'),
    # One closed polygon: a circle of 20,000 points with one notch.
    'notch.geo': ('PGEO V5\nNPoints 20000 NPrims 1\nNPointGroups 0 NPrimGroups 0\n'
                  'NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n' +
                  ''.join('%.6f %.6f 0 1\n' % ((1.0 if i else 0.2) * math.cos(2 * math.pi * i / 20000),
                                                (1.0 if i else 0.2) * math.sin(2 * math.pi * i / 20000))
                          for i in range(20000)) +
                  'Poly 20000 < ' + ' '.join(str(i) for i in range(20000)) +
                  '\nbeginExtra\nendExtra\n'),
    # A ring of 150,000 points bridged to a hole of 150,000: one polygon
    # walking the ring, across, round the hole the other way and back.
    'bridge.geo': lambda: bridged(2.0, 1.0),
    # The same ring at a hundredth of the size: at six decimals its points
    # lie on a grid about as fine as their spacing.
    'smallbridge.geo': lambda: bridged(0.02, 0.01),
}

def bridged(outer, inner):
    return ('PGEO V5\nNPoints 300000 NPrims 1\nNPointGroups 0 NPrimGroups 0\n'
            'NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n' +
            ''.join('%.6f %.6f 0 1\n' % (r * math.cos(2 * math.pi * i / 150000),
                                         r * math.sin(2 * math.pi * i / 150000))
                    for r in (outer, inner) for i in range(150000)) +
            'Poly 300002 < ' + ' '.join(str(i) for i in list(range(150000)) + [0, 150000] +
                                        list(range(299999, 150000, -1)) + [150000]) +
            '\nbeginExtra\nendExtra\n')

def synths(work):
    chain = lambda other: 'loadkvs ' + os.path.join(work, other + '.kvs')
    return {
        # Eight generators each near the per-node sample bound.
        'waves8': ('opcf /ch/panel\nopadd merge m1\nfor i = 1 to 8\nopadd wave w$i\n'
                   'opparm w$i rate 8000000 end 8.3\nopwire w$i -`$i-1` m1\nend\n'
                   'opwire m1 -0 export1\nopcook export1\n', []),
        # An expression evaluated per sample over 67 million samples.
        'waveexpr': ("opcf /ch/panel\nopparm wave1 wavetype 7 rate 10000000 end 6.7\n"
                     "chadd wave1 exprs\nchkey -t 0 -F '$I * 2' wave1/exprs\nopcook wave1\n", []),
        # Fifteen harmonics over sixty million samples.
        'noise15': ('opcf /ch/panel\nopadd noise n1\n'
                    'opparm n1 function 2 harmon 15 rate 600000 end 100\n'
                    'opwire n1 -0 export1\nopcook n1\nopcook export1\n', []),
        # Many integrals of Brownian noise, normalised.
        'brownian': ('opcf /ch/panel\nopadd noise n1\n'
                     'opparm n1 function 3 numint 255 normal 1 rate 100000 end 1\n'
                     'opwire n1 -0 export1\nopcook n1\nopcook export1\n', []),
        # A 60-byte run-length clip read by four File operators.
        'rle4': ('opcf /ch/panel\nopadd merge m1\nfor i = 1 to 4\nopadd file f$i\n'
                 'opparm f$i file rle.clip\nopwire f$i -`$i-1` m1\nend\n'
                 'opwire m1 -0 export1\nopcook export1\n', ['rle.clip']),
        # Ten million declared tracks in a few bytes.
        'tracks': ('opcf /ch/panel\nopadd file f1\nopparm f1 file many.clip\n'
                   'opwire f1 -0 export1\nopcook export1\n', ['many.clip']),
        # Two synths whose start scripts load each other.
        'loopa': (chain('loopb') + '\n', []),
        'loopb': (chain('loopa') + '\n', []),
        # A Pipe Out asking for a billion clients, none coming.
        'pipeout': ('opcf /ch/panel\nopadd pipeout po1\nopwire wave1 -0 po1\n'
                    'opparm po1 port 0 maxclients 1000000000\n', []),
        # Twenty panels opened and closed for each of a thousand samples a cook.
        'panels': ('opcf /ch/panel\nfor i = 1 to 20\nopadd slider p$i\nend\n'
                   'opadd wave sq\nopparm sq wavetype square period 0.04 rate 50 end 20\n'
                   'opadd logic lg\nopwire sq -0 lg\n'
                   "opparm lg cookalways 1 scriptoffon 'controlpanel -q -o /ch/panel/p*' "
                   "scriptonoff 'controlpanel -q -c /ch/panel/p*'\n", []),
        # A geometry file of one large ordered group, read by a File
        # operator.
        'ordered': ('opcf /obj\nopadd geo g1\nopset -d on g1\nopcf g1\nopadd file f\n'
                    'opparm f file walk.geo\nopset -d on f\n', ['walk.geo']),
        # Twenty thousand channels scoped by a range of a billion names.
        'scope': ("opcf /ch/panel\nopadd constant many\nopparm many name0 'c[1-20000]'\n"
                  "opadd extend scoped\nopwire many -0 scoped\n"
                  "opparm scoped scope 'zz[0-999999999]' timeslice 1\n"
                  "opadd null pull\nopwire scoped -0 pull\nopparm pull cookalways 1\n", []),
        # Channels changing every frame scoped by a billion wildcard names.
        'scopewild': ("opcf /ch/panel\nopadd constant many\nopparm many name0 'c[1-20000]'\n"
                      "chadd many value0\nchkey -t 0 -F '$F' many/value0\n"
                      "opadd extend scoped\nopwire many -0 scoped\n"
                      "opparm scoped scope 'zz*[0-999999999]' timeslice 1\n"
                      "opadd null pull\nopwire scoped -0 pull\nopparm pull cookalways 1\n", []),
        # The same channels selected by a billion wildcard names.
        'select': ("opcf /ch/panel\nopadd constant many\nopparm many name0 'c[1-20000]'\n"
                   "opadd select picked\n"
                   "opparm picked node many path 'zz*[0-999999999]' timeslice 1\n"
                   "opadd null pull\nopwire picked -0 pull\nopparm pull cookalways 1\n", []),
        # The notched polygon of 20,000 points turning every frame: its fill
        # is split into convex pieces once, and the split is kept while the
        # outline only turns.
        'polymove': ('opcf /obj\nopadd geo g1\nopset -d on g1\nopcf g1\nopadd file f\n'
                     'opparm f file notch.geo\nopadd xform x1\nopwire f -0 x1\n'
                     "chadd x1 rz\nchkey -t 0 -F '$F' x1/rz\nopset -d on x1\n", ['notch.geo']),
        # The bridged ring taken apart into its outline and its hole,
        # shrunk to a point after so that only the split costs.
        'unbridge': ('opcf /obj\nopadd geo g1\nopset -d on g1\nopcf g1\nopadd file f\n'
                     'opparm f file bridge.geo\nopadd hole h\nopwire f -0 h\n'
                     'opparm h break 1\nopadd xform x\nopwire h -0 x\nopparm x scale 0\n'
                     'opset -d on x\n', ['bridge.geo']),
        # The small bridged ring taken apart and displayed: an outline and a
        # hole of 150,000 points each, too long for 16-bit piece lists.
        'longring': ('opcf /obj\nopadd geo g1\nopset -d on g1\nopcf g1\nopadd file f\n'
                     'opparm f file smallbridge.geo\nopadd hole h\nopwire f -0 h\n'
                     'opparm h break 1\nopset -d on h\n', ['smallbridge.geo']),
        # A circle of 70,000 divisions drawn filled: in floats it turns both
        # ways here and there, and too long for 16-bit piece indices.
        'circle70k': ('opcf /obj\nopadd geo g1\nopset -d on g1\nopcf g1\nopadd circle c\n'
                      'opparm c type poly divs 70000\nopset -d on c\n', []),
        # The same with 60,000 divisions, within 16-bit piece indices.
        'circle60k': ('opcf /obj\nopadd geo g1\nopset -d on g1\nopcf g1\nopadd circle c\n'
                      'opparm c type poly divs 60000\nopset -d on c\n', []),
        # Forty spheres changing between 4,002 and 12 points every frame.
        'spheres': ('opcf /obj\nfor i = 1 to 40\nopadd geo g$i\n'
                    'opparm g$i t `($i % 8) * 2 - 7` `int($i / 8) * 2 - 4` 0\n'
                    'opset -d on g$i\nopcf g$i\nopadd sphere s\n'
                    'opparm s type poly rad 0.7 0.7 0.7\nchadd s freq\n'
                    "chkey -t 0 -F 'if($F % 2, 20, 1)' s/freq\nopset -d on s\nopcf /obj\nend\n",
                    []),
    }

# Busy by design: judged by the frames they let the player draw. The
# circles are filled whole, tens of thousands of thin triangles a frame,
# whose cost is the GL rasteriser's.
BUSY = {'panels', 'spheres', 'polymove', 'circle70k', 'circle60k'}

def pack(work, name, script, members):
    folder = os.path.join(work, 'd_' + name)
    shutil.copytree(os.path.join(ROOT, 'data', 'synths', 'default'), folder)
    with open(os.path.join(folder, 'startscript'), 'w') as f:
        f.write(script)
    files = []
    for m in members:
        path = os.path.join(work, m)
        member = MEMBERS[m]
        with open(path, 'w') as f:
            f.write(member() if callable(member) else member)
        files.append(path)
    subprocess.run([os.path.join(BUILD, 'bin', 'kvpack'), '-s', folder,
                    os.path.join(work, name + '.kvs')] + files, check=True)

def usage(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
    with open(f'/proc/{pid}/status') as f:
        peak = max(int(l.split()[1]) for l in f if l.startswith(('VmRSS', 'VmHWM')))
    return cpu, peak

def main():
    work = tempfile.mkdtemp(prefix='kvhostile')
    table = synths(work)
    for name, (script, members) in table.items():
        pack(work, name, script, members)
    # The server picks a free display number and reports it: a number
    # chosen here may be another program's server, and the players would
    # then open their windows there. KV_XVFB_DISPLAYS (as "210-219") holds
    # it to a range: each number is tried until a server starts on one.
    spec = os.environ.get('KV_XVFB_DISPLAYS', '')
    low, _, high = spec.partition('-')
    numbers = range(int(low), int(high or low) + 1) if spec else [None]
    xvfb, number = None, ''
    for tried in numbers:
        ready_read, ready_write = os.pipe()
        xvfb = subprocess.Popen(['Xvfb'] + ([':%d' % tried] if tried is not None else []) +
                                ['-displayfd', str(ready_write), '-screen', '0',
                                 '1280x720x24', '-nolisten', 'tcp'],
                                stderr=subprocess.DEVNULL, pass_fds=(ready_write,))
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            number = ready.readline().strip()
        if number:
            break
        xvfb.wait()
    if not number:
        sys.exit('Xvfb did not start')
    display = ':' + number
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE='1', LP_NUM_THREADS='0',
               KELVO_FRAME_COUNTER='1')
    failed = 0
    try:
        for name in ONLY or [n for n in table if n != 'loopb']:
            args = [os.path.join(BUILD, 'bin', 'kelvoplayer'), os.path.join(work, name + '.kvs')]
            if name == 'loopa':
                args.append(os.path.join(work, 'loopb.kvs'))
            log = os.path.join(work, name + '.log')
            with open(log, 'w') as out:
                p = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT)
            start = time.time()
            peak, samples = 0, []
            while time.time() - start < SECONDS and p.poll() is None:
                time.sleep(1)
                try:
                    cpu, rss = usage(p.pid)
                except FileNotFoundError:
                    break
                peak = max(peak, rss)
                samples.append((time.time() - start, cpu))
            alive = p.poll() is None
            late = [s for s in samples if s[0] >= 10]
            busy = ((late[-1][1] - late[0][1]) / (late[-1][0] - late[0][0]) * 100
                    if len(late) > 1 else float('nan'))
            if alive:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            with open(log) as f:
                lines = f.read().splitlines()
            rates = [float(l.split()[2]) for l in lines
                     if l.startswith('frame counter:') and ' drawn/s' in l]
            drawn = sum(rates[-10:]) / len(rates[-10:]) if rates else 0.0
            full = sum('event queue full' in l for l in lines)
            ok = alive and peak < (1 << 20) and full <= 2 and (
                drawn >= 3 if name in BUSY else busy < 50)
            failed += not ok
            first = next((l for l in lines if not l.startswith('frame counter')), '')
            print(f'{name:9s} {"ok  " if ok else "FAIL"} alive={alive} peak={peak / 1024:.0f} MiB '
                  f'cpu(10-{SECONDS} s)={busy:.0f}% drawn={drawn:.1f}/s queue-full={full}  '
                  f'{first}', flush=True)
    finally:
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0

if __name__ == '__main__':
    sys.exit(main())
