#!/usr/bin/python3
"""Runs the speed rows: each of our benchmarks beside its anchor.

    bench/rows.py [--build DIR] [--rounds N] [--core C] [--only WORD ...] [--against DIR]

Every row names one benchmark program of bench/ and one or two benchmarks
in it: ours and its anchor (a plain loop or the public library doing the
same work). For each row the two are run as separate processes, one
benchmark per process, pinned to one core with taskset, interleaved in
random order for N rounds, so that a slow moment of the machine falls on
both sides alike. The table gives, per row, the median of the per-round
ratios ours / anchor with their least and greatest, and our median time.

Rows of kind "paired" are benchmarks that time both sides back to back in
one process (bench/bench_paired.h) and report the ratio as a counter; rows
of kind "time" have no anchor and show our time against the row's aim; rows
of kind "fps" show the frames a second a player benchmark drew instead;
rows of kind "exponent" show the exponent k a growth benchmark fitted to
t = a + b n^k over its sizes (bench_growth.h), whose aim is the greatest.

With --against DIR the rows compare two builds instead: each round runs
our benchmark of every row once from each build (DIR, the older one, and
--build), as separate processes in random order on the same core; the
table gives both sides' median with their least and greatest and the
median of the per-round ratios new / old. Anchors are left out, since a
row's anchor may differ between the trees; the measure is the one the
row's kind shows (real time; "ours_ms" of a paired row; the frames a
second or the exponent of a player row, whose programs start the player
of their own build).

The load average is printed before and after, since the figures mean
little on a busy machine. Build the programs first with
`cmake -S . -B build -G Ninja -DKV_BENCH=ON && cmake --build build`.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys

# (row, program, ours, anchor or None, kind, aim)
#   kind: "ratio" (ours time / anchor time), "paired" (the ratio counter),
#         "time" (our real time in ms), "fps" (the frames drawn a second
#         our benchmark reports; the aim is the least), "exponent" (the
#         first frame's fitted growth exponent a growth benchmark reports;
#         the aim is the greatest).
ROWS = [
    ("QEL per point vs flat C++ loop", "qel_run", "BM_QelPerPoint", "BM_PlainLoop", "ratio", 3.0),
    ("QEL through the geometry binding vs flat loop", "qel_library",
     "BM_PointProgramThroughBinding", "BM_PointLoopFlat", "ratio", 3.0),
    ("Loop of the QEL binding row through the detail vs flat loop", "qel_library",
     "BM_PointLoopThroughDetail", "BM_PointLoopFlat", "ratio", None),
    ("QEL SOP cook vs flat loop", "qel_sop", "BM_QelOperatorCook", "BM_FlatLoop", "ratio", 3.0),
    ("Loop of the QEL SOP row through the detail vs flat loop", "qel_sop", "BM_LoopThroughDetail",
     "BM_FlatLoop", "ratio", None),
    ("Copy vs flat loop, polygons kept", "sop_copy", "BM_CopySphereOntoPoints/0",
     "BM_CopyPlainLoop/0", "ratio", 2.0),
    ("Copy vs flat loop, polygons built", "sop_copy", "BM_CopySphereOntoPoints/1",
     "BM_CopyPlainLoop/1", "ratio", 2.0),
    ("Copy operator frame, box onto 1000 points, vs flat loop", "sop_copy",
     "BM_CopyOperatorFrame", "BM_CopyOperatorFrameLoop", "ratio", None),
    ("Point SOP cook vs flat loop", "sop_point", "BM_PointSop", "BM_FlatLoop", "ratio", None),
    ("Transform turning a 10^6 grid with the drawing's normals vs flat loop", "sop_network",
     "BM_TransformOperatorGridTurned", "BM_TurnPlainLoop", "ratio", None),
    ("Point normals of a 1001^2 mesh vs flat loop", "gu", "BM_ComputeMeshNormals",
     "BM_FlatArrayNormals", "ratio", None),
    ("Draw of a 10^6 mesh whose cook wrote only points, taking positions and normals again "
     "(strips dropped before GL), vs flat loop", "gr_draw", "BM_MeshPointTake",
     "BM_MeshPointTakeLoop", "ratio", None),
    ("Loop of the Point row through the detail vs flat loop", "sop_point", "BM_LoopThroughDetail",
     "BM_FlatLoop", "ratio", None),
    ("Convert 10^4 vs direct build in flat arrays", "gu_convert", "BM_ConvertQuadGridToMesh/99",
     "BM_BuildMeshFlat/99", "ratio", None),
    ("Convert 10^5 vs direct build in flat arrays", "gu_convert", "BM_ConvertQuadGridToMesh/315",
     "BM_BuildMeshFlat/315", "ratio", None),
    ("Convert 10^6 vs direct build in flat arrays", "gu_convert", "BM_ConvertQuadGridToMesh/999",
     "BM_BuildMeshFlat/999", "ratio", None),
    ("Direct mesh build 10^4 in the detail vs in flat arrays", "gu_convert",
     "BM_BuildMeshInDetail/99", "BM_BuildMeshFlat/99", "ratio", None),
    ("Direct mesh build 10^5 in the detail vs in flat arrays", "gu_convert",
     "BM_BuildMeshInDetail/315", "BM_BuildMeshFlat/315", "ratio", None),
    ("Direct mesh build 10^6 in the detail vs in flat arrays", "gu_convert",
     "BM_BuildMeshInDetail/999", "BM_BuildMeshFlat/999", "ratio", None),
    ("Tristrip 2M triangles, 1,000 strips each: ours detail to detail vs meshoptimizer index "
     "list to index list", "sop_tristrip", "BM_TriStrip/0", "BM_MeshoptStripify/0", "ratio", 4.0),
    ("Tristrip 2M triangles, 1,000 strips each: both read and write the detail (meshoptimizer's "
     "strips written by our calls)", "sop_tristrip", "BM_TriStrip/0",
     "BM_MeshoptStripifyIntoDetail/0", "ratio", None),
    ("Selection pick, 1M quad grid (ms)", "gu_selection", "BM_PointPicks/1", None, "time", 10.0),
    ("Selection pick, 1M quad grid, vs flat marking", "gu_selection", "BM_PointPicks/1",
     "BM_PlainMarking", "ratio", None),
    ("Tube editing frame (ms)", "sop_editing", "BM_FrameSopTubeFacetSort", None, "time", 1.0),
    ("Fast consolidate, paired", "sop_editing", "BM_FastConsolidateVsFlannPaired", None, "paired", 1.5),
    ("Facet normals vs loop, paired", "sop_editing", "BM_FacetNormalsVsLoopPaired", None, "paired", 2.0),
    ("Iso-surface field vs VTK", "sop_generators2", "BM_IsoCppField", "BM_VtkSampleAndFlyingEdges",
     "ratio", 2.0),
    ("Grid 1000^2 recook vs loop, paired", "gu_generators", "BM_GridPolygonsRecookVsLoopPaired", None,
     "paired", 4.0),
    ("Binary load 10^6 new detail vs fread, paired", "geo", "BM_LoadNewVsFreadPaired", None,
     "paired", 4.0),
    ("Trigger warm 64x10^4 (ms)", "chop_warm", "BM_TriggerWarm", None, "time", 16.7),
    ("$F vs muParser", "expr", "BM_ExprEval/4", "BM_MuParserEval/4", "ratio", 1.5),
    ("$T vs muParser", "expr", "BM_ExprEval/5", "BM_MuParserEval/5", "ratio", 1.5),
    ("Channel text first load, 10^5 segments, vs strtof, both cold", "channel_load",
     "BM_ChannelLoadTextFirst/100000", "BM_StrtofOverTheTextFirst/100000", "ratio", None),
    ("Channel text load, 10^5 segments, vs strtof, both warm", "channel_load",
     "BM_ChannelLoadText/100000", "BM_StrtofOverTheText/100000", "ratio", None),
    ("CLreadWAV(istream) vs libsndfile", "clip", "BM_DecodeWav", "BM_DecodeWavSndfile", "ratio", 1.0),
    ("fftConvolve 10^6 by 1264, plans made per call, vs FFTW", "clip", "BM_FftConvolve",
     "BM_FftConvolveFftwFresh", "ratio", None),
    ("fftConvolve 10^6 by 1264, plans kept, vs FFTW", "clip", "BM_FftConvolvePlan",
     "BM_FftConvolveFftw", "ratio", None),
    ("fftConvolve 10^6 by 1264, plan kept vs plans made per call, paired", "clip",
     "BM_FftConvolvePlanVsFreshPaired", None, "paired", 1.0),
    ("Recursive blur 4096^2, one thread, vs plain loop", "img_filters", "BM_Blur/1",
     "BM_PlainRecursiveBlur", "ratio", None),
    ("Box blur 21x21 4096^2, one thread, vs OpenCV", "img_filters", "BM_BoxBlur21",
     "BM_OpenCvBoxBlur/1", "ratio", None),
    ("Panel rebuild, 200 gadgets (ms)", "panel_frame", "BM_PanelRebuild200", None, "time", 16.0),
    ("Panel rebuild, 200 gadgets, one gadget gone or back (ms)", "panel_frame",
     "BM_PanelRebuildChangedLayout200", None, "time", 16.0),
    ("Panel rebuild, 200 gadgets, every gadget moved (ms)", "panel_frame",
     "BM_PanelRebuildAllMoved200", None, "time", None),
    ("Panel window cleared and shown, nothing drawn (ms)", "panel_frame",
     "BM_PanelWindowFloor200", None, "time", None),
    ("One value of a 500-gadget panel (ms)", "panel_frame", "BM_PanelOneValue500", None, "time", 1.0),
    ("Full redraw 200 vs Dear ImGui", "panel_frame", "BM_PanelFullRedraw200", "BM_ImGuiFrame200",
     "ratio", None),
    ("First drawn frame, default synth (ms)", "player_frames", "BM_FirstDrawnFrame/0", None, "time", 500.0),
    ("First drawn frame, 200 slider operators in one panel (ms)", "player_frames",
     "BM_FirstDrawnFrame/200", None, "time", 500.0),
    ("First frame of a plain GLX window (ms)", "player_frames", "BM_GlxFirstFrame", None, "time", None),
    ("First drawn frame, default synth, vs a plain GLX window", "player_frames",
     "BM_FirstDrawnFrame/0", "BM_GlxFirstFrame", "ratio", 1.5),
    ("Mesh of 10^5 points turned every frame (frames drawn a second)", "player_moving",
     "BM_TurnedMesh/100000", None, "fps", 30.0),
    ("Mesh of 10^6 points turned every frame (frames drawn a second)", "player_moving",
     "BM_TurnedMesh/1000000", None, "fps", 10.0),
    ("First frame of a chain of 100 to 30,000 Transform operators, fitted growth exponent",
     "player_moving", "BM_TransformChainGrowth", None, "exponent", 1.0),
]


def run_one(program, name, core):
    """Runs one benchmark alone; returns (real time in ms, counters)."""
    cmd = ["taskset", "-c", str(core), program,
           "--benchmark_filter=^" + name + "(/|$)", "--benchmark_format=json"]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         timeout=900)
    if out.returncode != 0:
        raise RuntimeError("%s %s exited %d" % (program, name, out.returncode))
    runs = json.loads(out.stdout).get("benchmarks", [])
    # Aggregated repetitions report a median row: prefer it.
    medians = [r for r in runs if r.get("aggregate_name") == "median"]
    chosen = medians or [r for r in runs if r.get("run_type", "iteration") == "iteration"]
    if not chosen:
        raise RuntimeError("%s: no benchmark matched %s" % (program, name))
    r = chosen[0]
    # A benchmark that skipped with an error reports no counters: say why.
    failed = [x for x in runs if x.get("error_occurred")]
    if failed:
        raise RuntimeError("%s %s: %s" % (program, name, failed[0].get("error_message", "error")))
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r.get("time_unit", "ns")]
    counters = {k: v for k, v in r.items() if isinstance(v, (int, float))}
    return r["real_time"] * scale, counters


def spread(values):
    return statistics.median(values), min(values), max(values)


def load():
    return " ".join("%.2f" % v for v in os.getloadavg())


def measure(program, name, kind, core):
    """Our side of a row: the real time in ms, or the counter the row's kind shows."""
    t, counters = run_one(program, name, core)
    if kind == "paired":
        return counters.get("ours_ms", t)
    if kind == "fps":
        return counters["drawn_fps"]
    if kind == "exponent":
        return counters["first_exponent"]
    return t


def compare_builds(rows, args):
    """Our side of every row in two builds, alternated round by round."""
    print("load before: %s; %d rounds on core %d; old %s, new %s" %
          (load(), args.rounds, args.core, args.against, args.build))
    print("| Row | Measure | Old (median [min-max]) | New | New / old (median of rounds "
          "[min-max]) |")
    print("|---|---|---|---|---|")
    failed = False
    for row, prog, ours, _anchor, kind, _aim in rows:
        programs = {side: os.path.join(folder, "bin", "bench_" + prog)
                    for side, folder in (("old", args.against), ("new", args.build))}
        missing = [p for p in programs.values() if not os.path.exists(p)]
        if missing:
            print("| %s | | program %s not built | | |" % (row, missing[0]))
            failed = True
            continue
        got = {"old": [], "new": []}
        try:
            for _ in range(args.rounds):
                sides = list(programs)
                random.shuffle(sides)
                for side in sides:
                    got[side].append(measure(programs[side], ours, kind, args.core))
        except (RuntimeError, subprocess.TimeoutExpired, ValueError, KeyError) as e:
            print("| %s | | failed: %s | | |" % (row, e))
            failed = True
            continue
        what = {"fps": "frames a second", "exponent": "exponent"}.get(kind, "ms")
        ratios = [n / o for o, n in zip(got["old"], got["new"])]
        text = [("%.4g [%.4g-%.4g]" % spread(v)) for v in (got["old"], got["new"])]
        print("| %s | %s | %s | %s | %.2fx [%.2f-%.2f] |" %
              ((row, what) + tuple(text) + spread(ratios)))
        sys.stdout.flush()
    print("load after: %s" % load())
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--core", type=int, default=3)
    ap.add_argument("--only", nargs="*", default=[],
                    help="rows whose name or program contains one of these words")
    ap.add_argument("--against", default=None,
                    help="an older build folder: compare our side of each row in both builds")
    args = ap.parse_args()

    rows = [r for r in ROWS
            if not args.only or any(w.lower() in (r[0] + " " + r[1]).lower() for w in args.only)]
    if args.against:
        return compare_builds(rows, args)
    print("load before: %s; %d rounds on core %d" % (load(), args.rounds, args.core))
    print("| Row | Ours / anchor (median [min-max]) | Ours, ms (fps rows: frames a second; "
          "exponent rows: the exponent) | Aim |")
    print("|---|---|---|---|")
    failed = False
    for row, prog, ours, anchor, kind, aim in rows:
        program = os.path.join(args.build, "bin", "bench_" + prog)
        if not os.path.exists(program):
            print("| %s | program %s not built | | |" % (row, program))
            failed = True
            continue
        ratios, times = [], []
        try:
            for _ in range(args.rounds):
                sides = [("ours", ours)] + ([("anchor", anchor)] if anchor else [])
                random.shuffle(sides)
                got = {}
                for side, name in sides:
                    got[side] = run_one(program, name, args.core)
                t, counters = got["ours"]
                times.append(t)
                if kind == "ratio":
                    ratios.append(t / got["anchor"][0])
                elif kind == "paired":
                    ratios.append(counters["ratio"])
                    times[-1] = counters.get("ours_ms", t)
                elif kind == "fps":
                    times[-1] = counters["drawn_fps"]
                elif kind == "exponent":
                    times[-1] = counters["first_exponent"]
        except (RuntimeError, subprocess.TimeoutExpired, ValueError, KeyError) as e:
            print("| %s | failed: %s | | |" % (row, e))
            failed = True
            continue
        tm = spread(times)
        aim_text = "" if aim is None else ("%g" % aim)
        if ratios:
            m, lo, hi = spread(ratios)
            print("| %s | %.2fx [%.2f-%.2f] | %.4g | %s |" % (row, m, lo, hi, tm[0], aim_text))
        else:
            print("| %s | | %.4g [%.4g-%.4g] | %s |" % (row, tm[0], tm[1], tm[2], aim_text))
        sys.stdout.flush()
    print("load after: %s" % load())
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
