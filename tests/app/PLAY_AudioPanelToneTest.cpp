// The player on a synth whose startscript has the audio panel play a Wave
// CHOP: the sound device (a file device, KELVO_AUDIO_DEVICE=kvtest) gets
// the CHOP's tone. The synth (tests/app/synths/tone) holds /ch/tone/wave1,
// a sine of period 16 samples at a rate of 8000 samples a second and
// amplitude 0.5 on two channels, which is
//   (sin(2 pi L / 16) + 0) x 0.5, L the sample index,
// a 500 Hz tone of peak 0.5 and rms 0.5 / sqrt(2). Its startscript names
// the network and the node and turns the panel's CHOP mode on. (At 8000
// a second the stream's blocks, a 45th of a second, are 177 frames: an
// odd count of stereo frames, each of which must be played.)
#include "app/AP_SynthPack.h"
#include "io/VFS_Entry.h"
#include "tests/app/PLAY_RunningPlayer.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const int theRate = 8000;
const int thePeriod = 16;
const int theChannels = 2;
const double theFrequency = 500.0; // theRate / thePeriod
const double theAmplitude = 0.5;

// The first channel of raw 16-bit little-endian interleaved frames, as
// fractions of full scale.
std::vector<double> firstChannel(const std::string &raw)
{
    std::vector<double> out;
    const size_t frameBytes = size_t(theChannels) * 2;
    for (size_t i = 0; i + frameBytes <= raw.size(); i += frameBytes) {
        const int16_t v = int16_t(uint16_t(uint8_t(raw[i])) | uint16_t(uint8_t(raw[i + 1])) << 8);
        out.push_back(v / 32767.0);
    }
    return out;
}

// |X(f)| x 2 / n of the n samples from first: the amplitude of the
// component at f Hz when n holds whole cycles of it.
double dftAmplitude(const std::vector<double> &x, size_t first, size_t n, double f)
{
    double re = 0, im = 0;
    for (size_t k = 0; k < n; k++) {
        const double a = 2.0 * M_PI * f * double(k) / theRate;
        re += x[first + k] * std::cos(a);
        im -= x[first + k] * std::sin(a);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(n);
}

} // namespace

TEST(PLAY_AudioPanelToneTest, AStartscriptsChopModePlaysTheWaveOnTheDevice)
{
    kvtest::FileSound sound;
    kvtest::ScratchDir work;
    AP_Members members;
    std::string why, bytes;
    const std::string synth = work.file("tone.kvs");
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/synths/tone", members, why))
        << why;
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, synth + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(synth, bytes));

    kvtest::XvfbServer x(1024, 768);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    // The player's HOME holds the sound library's configuration that
    // defines the file device.
    const std::string out = sound.outPath();
    const std::string home = out.substr(0, out.rfind('/'));
    const std::string log = work.file("player.log");
    pid_t pid = kvtest::startPlayerWith(home, {synth},
                                        {{"DISPLAY", x.display().c_str()},
                                         {"KELVO_NO_CONSOLE", "1"},
                                         {"KELVO_AUDIO_DEVICE", "kvtest"}},
                                        "/dev/null", log);
    ASSERT_GT(pid, 0);
    // Three seconds of sound, or give up after 30.
    const size_t wanted = size_t(theRate) * 3 * theChannels * 2;
    kvtest::waitUntil(
        [&]() { return sound.played().size() >= wanted || kvtest::waitStatus(pid, 0) != -1; },
        30000);
    kill(pid, SIGTERM);
    if (kvtest::waitStatus(pid, 15000) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::string messages;
    kvtest::readFile(log, messages);

    const std::vector<double> x0 = firstChannel(sound.played());
    ASSERT_GE(x0.size(), size_t(theRate) * 3) << "too little sound\n" << messages;
    // The span that sounds: from the first to the last sample above a
    // third of the amplitude.
    size_t first = 0, last = x0.size();
    while (first < x0.size() && std::fabs(x0[first]) < theAmplitude / 3)
        first++;
    while (last > first && std::fabs(x0[last - 1]) < theAmplitude / 3)
        last--;
    ASSERT_GE(last - first, size_t(theRate) * 2) << "the tone sounded under two seconds";
    const size_t n = last - first;

    // Frequency from the upward zero crossings over the span.
    int rising = 0;
    for (size_t i = first + 1; i < last; i++)
        if (x0[i - 1] < 0 && x0[i] >= 0)
            rising++;
    const double seconds = double(n) / theRate;
    EXPECT_NEAR(rising / seconds, theFrequency, theFrequency * 0.01);

    // The DFT of one second from the middle of the span (500 whole
    // cycles): all of the tone at 500 Hz, nothing at 400 or 600 Hz.
    const size_t mid = first + n / 2 - size_t(theRate) / 2;
    EXPECT_NEAR(dftAmplitude(x0, mid, theRate, theFrequency), theAmplitude, 0.02);
    EXPECT_LT(dftAmplitude(x0, mid, theRate, 400.0), 0.01);
    EXPECT_LT(dftAmplitude(x0, mid, theRate, 600.0), 0.01);

    // Peak and rms over the span. The samples of one cycle are
    // 0.5 sin(2 pi k / 16): the largest, at k = 4, is 0.5; the rms of
    // whole cycles is 0.5 / sqrt(2). The 16-bit
    // samples are within 1 / 32767 of these.
    double wantPeak = 0;
    for (int k = 0; k < thePeriod; k++)
        wantPeak = std::max(wantPeak, theAmplitude * std::fabs(std::sin(2.0 * M_PI * k / thePeriod)));
    double peak = 0, sum = 0;
    for (size_t i = first; i < last; i++) {
        peak = std::max(peak, std::fabs(x0[i]));
        sum += x0[i] * x0[i];
    }
    EXPECT_NEAR(peak, wantPeak, 0.001);
    EXPECT_NEAR(std::sqrt(sum / double(n)), theAmplitude / std::sqrt(2.0), 0.003);
}
