// The live-input channel operators, one cook a frame as the player cooks
// them while input arrives between frames: Mouse (plain, and time-sliced
// at 240 samples a second, 4 samples a frame), Keyboard (10 keys), Joystick
// (a fake device) and Tablet (26 channels). Beside each, the same values
// worked out by a plain loop into float arrays allocated outside the loop;
// the "allocs" counter is the heap calls per warm cook.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "chop/CHOP_Tablet.h"
#include "clip/CL_Clip.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_Joystick.h"
#include "input/UT_PlayState.h"
#include "input/UT_Tablet.h"

namespace {

class BenchJoystickDevice : public UT_JoystickDevice {
public:
    int setDeadZone(int) override { return 1; }
    int poll(UT_JoystickState &out) override
    {
        std::memset(&out, 0, sizeof out);
        // The tick advances once per axis and carries over between polls. The first poll gives
        // axis 0 the value 0, axis 1 1001 and axis 2 2002; the mask keeps the added part within 0
        // to 255.
        for (int a = 0; a < SYS_JOY_AXES; a++)
            out.axes[a] = 1000 * a + (myTick++ & 255);
        out.hats[0] = 4500;
        // Bit 0x80 is the one BM_JoystickLoop tests, so of its six button values only the third
        // comes out as 1.
        out.buttons[2] = 0x80;
        return 1;
    }

private:
    int myTick = 0;
};

class BenchJoysticks : public UT_JoystickBackend {
public:
    // The assignment replaces whatever the caller's list held.
    void listDevices(std::vector<std::string> &names) override { names = {"Bench Pad"}; }
    // The index is ignored, and each call hands the caller a new device whose tick starts again at
    // 0.
    std::unique_ptr<UT_JoystickDevice> open(int) override
    {
        return std::make_unique<BenchJoystickDevice>();
    }
};

// Supplies only the axis ranges. The packets themselves come from benchPacket, dispatched by the
// row before each cook.
class BenchTablet : public UT_TabletBackend {
public:
    int open() override { return 1; }
    void close() override {}
    UT_TabletAxis getAxis(int) override
    {
        UT_TabletAxis a;
        a.max = 20000;
        return a;
    }
};

// Cooks node once a frame from frame 1 on; before each cook, input(frame).
template <typename Input>
void cookFrames(benchmark::State &state, BenchChopProject &p, CHOP_Node *node, Input input,
                bool playing)
{
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 1000);
    m->setFramesPerSecond(60);
    UTgetPlayState()->setState(playing ? UT_PlayState::PLAY_FORWARD : UT_PlayState::STOPPED);
    UTgetInputEvents()->setPlaying(playing);
    // One counter runs through the warm-up and the timed loop, so the first timed cook is frame 4
    // and time moves on without a jump.
    int frame = 0;
    // Warm up: the first cooks make the tracks and states.
    for (int i = 0; i < 4; i++, frame++) {
        // Input goes in before the cook, so that the cook of this frame can already see it.
        input(frame);
        OP_Context ctx(frame / 60.0f);
        m->setEvaluateTime(ctx.time);
        UTgetPlayState()->setFrame((float)(frame + 1));
        node->getCookedClip(&ctx);
    }
    // Read after the warm-up so that the calls which build tracks and states stay out of the
    // figure. The difference spans the whole timed loop, so heap calls made by input(f) count as
    // well as those of the cook.
    const long long before = kvbench::allocations().load();
    long long cooks = 0;
    for (auto _ : state) {
        // 60000 frames at 60 a second are 1000 seconds, the range set above; after that, time
        // starts again at 0.
        const int f = frame++ % 60000;
        input(f);
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        // Frames count from 1 while time counts from 0: f = 60 is time 1.0 and frame 61.
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        benchmark::DoNotOptimize(node->getCookedClip(&ctx));
        cooks++;
    }
    state.counters["allocs"] =
        cooks ? double(kvbench::allocations().load() - before) / double(cooks) : 0.0;
    // The play state and the input events are shared beyond this project, so both are stopped
    // again before the next row starts.
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    UTgetInputEvents()->setPlaying(0);
    (void)p;
}

// Moves the pointer one pixel a frame in both directions, wrapping inside the 1600 by 1200 screen
// the mouse rows set, and flips the button bit each frame. f = 1601 gives x 1, y 401 and the bit
// set. The same record goes out as both kinds of event.
void pointerAt(int f)
{
    UI_HubRecord r = {};
    r.x = (int16_t)(f % 1600);
    r.y = (int16_t)(f % 1200);
    r.buttons = f & 1;
    UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
    UTgetInputEvents()->dispatch(&r, UT_INPUT_POINTER);
}

void BM_MousePlain(benchmark::State &state)
{
    BenchChopProject p;
    UTgetInputEvents()->setScreenSize(1600, 1200);
    p.run("opcf /ch/ch1\nopadd mouse m\nopparm m lbuttonname lb wheel wh");
    cookFrames(state, p, static_cast<CHOP_Node *>(p.net->findChild("m")), pointerAt, true);
}
BENCHMARK(BM_MousePlain)->Unit(benchmark::kMicrosecond);

// At 240 samples a second and 60 frames a second, each slice covers 240 / 60 = 4 samples, the
// length BM_MouseLoop works out.
void BM_MouseSliced4(benchmark::State &state)
{
    BenchChopProject p;
    UTgetInputEvents()->setScreenSize(1600, 1200);
    p.run("opcf /ch/ch1\nopadd mouse m\nopparm m rate 240 timeslice 1");
    cookFrames(state, p, static_cast<CHOP_Node *>(p.net->findChild("m")), pointerAt, true);
}
BENCHMARK(BM_MouseSliced4)->Unit(benchmark::kMicrosecond);

// The plain loop: normalise the pointer and ramp two 4-sample slices.
void BM_MouseLoop(benchmark::State &state)
{
    std::vector<float> x(4), y(4);
    // The previous frame's values, from which the next ramp starts.
    float lx = 0, ly = 0;
    int f = 0;
    for (auto _ : state) {
        const int px = f % 1600, py = f % 1200;
        f++;
        // Half the width divides both axes, which keeps the aspect ratio: x starts at -1 for pixel
        // 0, while y starts at 600 / 800 = 0.75 for the top row.
        const float s = 800;
        const float nx = (px - 800) / s, ny = (600 - py) / s;
        for (int i = 0; i < 4; i++) {
            // Runs 0.25, 0.5, 0.75, 1, so the last sample lands on the new value and the first
            // does not repeat the previous slice's end.
            const float t = (i + 1) / 4.0f;
            x[(size_t)i] = (1 - t) * lx + t * nx;
            y[(size_t)i] = (1 - t) * ly + t * ny;
        }
        lx = nx;
        ly = ny;
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_MouseLoop)->Unit(benchmark::kMicrosecond);

void BM_Keyboard10(benchmark::State &state)
{
    BenchChopProject p;
    p.run("opcf /ch/ch1\nopadd keyboard k\nopparm k number 10 channeltype count");
    cookFrames(state, p, static_cast<CHOP_Node *>(p.net->findChild("k")),
               [](int f) {
                   UI_HubRecord r = {};
                   // Kinds run from 1 to 10, the same set the plain loop searches. f = 3 sends
                   // kind 4 with the down flag, f = 4 sends kind 5 without it.
                   r.kind = 1 + f % 10;
                   r.flags = (f & 1) ? UT_INPUT_KEY_DOWN : 0;
                   UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
               },
               true);
}
BENCHMARK(BM_Keyboard10)->Unit(benchmark::kMicrosecond);

// The plain loop: find the key among 10 and count it.
void BM_KeyboardLoop(benchmark::State &state)
{
    const int keys[10] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
    std::vector<float> v(10);
    int f = 0;
    for (auto _ : state) {
        const int key = 1 + f % 10;
        const bool down = f & 1;
        f++;
        // There is no early exit, so the search costs ten comparisons whichever key came in. The
        // counts build up over the whole run.
        for (int i = 0; i < 10; i++)
            if (keys[i] == key && down)
                v[(size_t)i] += 1;
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_KeyboardLoop)->Unit(benchmark::kMicrosecond);

void BM_JoystickFake(benchmark::State &state)
{
    // The backend is in place before the joystick node is made, and the inner block destroys the
    // project before the backend is taken away.
    UTsetJoystickBackend(std::make_unique<BenchJoysticks>());
    {
        BenchChopProject p;
        p.run("opcf /ch/ch1\nopadd joystick j");
        // The input step is empty because the fake device changes its own axes when polled.
        cookFrames(state, p, static_cast<CHOP_Node *>(p.net->findChild("j")), [](int) {}, true);
    }
    UTsetJoystickBackend(nullptr);
}
BENCHMARK(BM_JoystickFake)->Unit(benchmark::kMicrosecond);

// The plain loop: 8 axes scaled, 6 buttons and one hat into 16 floats.
void BM_JoystickLoop(benchmark::State &state)
{
    BenchJoystickDevice dev;
    UT_JoystickState s;
    std::vector<float> v(16);
    for (auto _ : state) {
        // Polls the same fake device, so the cost of filling the state is part of this row too.
        dev.poll(s);
        // Raw values are scaled by 1/10000, and axes 1, 6 and 7 are flipped: a raw 1001 on axis 1
        // becomes 1 - 0.1001 = 0.8999.
        for (int a = 0; a < 8; a++)
            v[(size_t)a] = (a == 1 || a >= 6) ? 1 - s.axes[a] * 0.0001f : s.axes[a] * 0.0001f;
        for (int b = 0; b < 6; b++)
            v[(size_t)(8 + b)] = (s.buttons[b] & 0x80) ? 1.0f : 0.0f;
        v[14] = s.hats[0] < 9000 ? 1.0f : 0.5f;
        v[15] = s.hats[0] < 9000 ? 1.0f : 0.5f;
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_JoystickLoop)->Unit(benchmark::kMicrosecond);

// Builds a packet from the frame number alone, so the operator row and the plain loop work on the
// same sequence.
UT_TabletPacket benchPacket(int f)
{
    UT_TabletPacket p = {};
    p.cursor = 1;
    // Both coordinates stay below the axis maximum of 20000, with y moving seven times as fast: f
    // = 3000 gives x 3000 and y 1000.
    p.x = f % 20000;
    p.y = (f * 7) % 20000;
    p.pressure = (uint32_t)(f % 1024);
    p.azimuth = f % 3600;
    p.altitude = 600;
    p.twist = f % 3600;
    // The high word is the action and the low word the button number; BM_TabletLoop takes action 2
    // as pressed. Odd frames therefore press button 0, and even frames leave all five at 0.
    p.buttons = (f & 1) ? 0x20000u : 0x10000u;
    return p;
}

void BM_Tablet26(benchmark::State &state)
{
    UTsetTabletBackend(std::make_unique<BenchTablet>());
    {
        BenchChopProject p;
        p.run("opcf /ch/ch1\nopadd tablet t");
        std::string names = "opparm t";
        const char *pen[13] = {"xcoord", "ycoord", "pressure", "xtilt", "ytilt", "tanPressure",
                               "zcoord", "rotation", "button1", "button2", "button3",
                               "button4", "button5"};
        // Names two channels per value, all in one command. i = 0 adds "xcoord a0 xcoord2 b0";
        // from i = 8 the second name is built differently, as in "button1 a8 button21 b8".
        for (int i = 0; i < 13; i++) {
            names += std::string(" ") + pen[i] + " a" + std::to_string(i);
            names += std::string(" ") + (i < 8 ? std::string(pen[i]) + "2"
                                               : "button2" + std::to_string(i - 7)) +
                     " b" + std::to_string(i);
        }
        p.run(names);
        cookFrames(state, p, static_cast<CHOP_Node *>(p.net->findChild("t")),
                   [](int f) {
                       const UT_TabletPacket pk = benchPacket(f);
                       UTgetInputEvents()->dispatch(&pk, UT_INPUT_TABLET_PACKET);
                   },
                   true);
        // Read from the clip the last cook left behind, so it has to follow cookFrames and come
        // before the project goes out of scope.
        state.counters["channels"] =
            static_cast<CHOP_Node *>(p.net->findChild("t"))->getClip()->getNumTracks();
    }
    UTsetTabletBackend(nullptr);
}
BENCHMARK(BM_Tablet26)->Unit(benchmark::kMicrosecond);

// The plain loop: the 13 values of each of two pens.
void BM_TabletLoop(benchmark::State &state)
{
    std::vector<float> v(26);
    // Set up like the axis BenchTablet reports, so coordinates are scaled by the same range in
    // both rows.
    UT_TabletAxis axis;
    axis.max = 20000;
    int f = 0;
    for (auto _ : state) {
        const UT_TabletPacket p = benchPacket(f++);
        for (int pen = 0; pen < 2; pen++) {
            // Each pen owns 13 consecutive floats, the second starting at index 13; both are
            // worked out from the same packet.
            float *o = v.data() + 13 * pen;
            o[0] = CHOPtabletCoordinate(p.x, axis);
            o[1] = CHOPtabletCoordinate(p.y, axis);
            o[2] = p.pressure / 1024.0f;
            o[3] = CHOPtabletTiltX(p);
            o[4] = CHOPtabletTiltY(p);
            o[5] = CHOPtabletCoordinate((int32_t)p.tangentPressure, axis);
            o[6] = CHOPtabletCoordinate(p.z, axis);
            o[7] = CHOPtabletRotation(p);
            for (int b = 0; b < 5; b++)
                o[8 + b] = (p.buttons >> 16) == 2 && (p.buttons & 0xFFFF) == (uint32_t)b;
        }
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_TabletLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
