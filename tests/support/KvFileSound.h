// A sound device without a sound card for the tests: HOME is pointed at a
// scratch folder whose .asoundrc defines the device "kvtest", playing into
// the raw file out.raw and recording from the raw file in.raw, both over
// the "null" device; KELVO_AUDIO_DEVICE names it. Both are put back by
// the destructor. The sound library reads its configuration once per
// process, so every FileSound of a process shares one folder; each starts
// with its files empty.
//
// FileSound(FileSound::PACED) names the device "kvpaced" instead: the same
// files over the tests' own card that keeps time (tests/support/
// KvPacedPcm.cpp, built as lib/libasound_module_pcm_kvpaced.so), which
// sounds its buffer at the stream's rate and writes what a listener hears,
// silence in every underrun included, to heard.raw. Its capture delivers
// in.raw at the stream's rate.
//
// Two more devices stand for cards with few formats, for tests that point
// KELVO_AUDIO_DEVICE at them: "kvmono" offers one channel at any rate,
// "kvmono11k" one channel at 11025 Hz only (silent, no files).
#pragma once

#include "sys/SYS_Env.h"
#include "tests/support/KvTestSupport.h"

#include <string>

namespace kvtest {

class FileSound {
public:
    enum Pacing { UNPACED, PACED };

    explicit FileSound(Pacing pacing = UNPACED)
    {
        saveVar("HOME", myHome, myHadHome);
        saveVar("KELVO_AUDIO_DEVICE", myDevice, myHadDevice);
        // One file device over a slave: plays into out.raw, records in.raw.
        auto fileDevice = [this](const std::string &name, const std::string &slave) {
            return "pcm." + name + "out {\n type file\n slave.pcm \"" + slave +
                   "\"\n file \"" + outPath() + "\"\n format \"raw\"\n}\n"
                   "pcm." + name + "in {\n type file\n slave.pcm \"" + slave +
                   "\"\n file \"/dev/null\"\n infile \"" + inPath() +
                   "\"\n format \"raw\"\n}\n"
                   "pcm." + name + " {\n type asym\n playback.pcm \"" + name +
                   "out\"\n capture.pcm \"" + name + "in\"\n}\n";
        };
        const std::string rc =
            fileDevice("kvtest", "null") +
            "pcm_type.kvpaced {\n lib \"" + pacedLibrary() + "\"\n}\n"
            "pcm.kvpacedcard {\n type kvpaced\n heard \"" + heardPath() + "\"\n}\n" +
            fileDevice("kvpaced", "kvpacedcard") +
            "pcm.kvmono {\n type kvpaced\n channels 1\n}\n"
            "pcm.kvmono11k {\n type kvpaced\n channels 1\n rate 11025\n}\n";
        writeFile(file(".asoundrc"), rc);
        writeFile(inPath(), std::string());
        writeFile(outPath(), std::string());
        writeFile(heardPath(), std::string());
        SYSsetEnv("HOME", dir().path().c_str());
        SYSsetEnv("KELVO_AUDIO_DEVICE", pacing == PACED ? "kvpaced" : "kvtest");
    }
    ~FileSound()
    {
        restoreVar("HOME", myHome, myHadHome);
        restoreVar("KELVO_AUDIO_DEVICE", myDevice, myHadDevice);
    }
    FileSound(const FileSound &) = delete;
    FileSound &operator=(const FileSound &) = delete;

    // What was played, as written by the device.
    std::string outPath() const { return file("out.raw"); }
    // What recording reads; empty until a test writes it.
    std::string inPath() const { return file("in.raw"); }
    // What the paced card sounded, as heard (PACED only).
    std::string heardPath() const { return file("heard.raw"); }
    // The paced card's plug-in in the build tree.
    static std::string pacedLibrary()
    {
        return buildDir() + "/lib/libasound_module_pcm_kvpaced.so";
    }
    std::string file(const std::string &name) const
    {
        return dir().file(name);
    }
    std::string played() const
    {
        std::string bytes;
        readFile(outPath(), bytes);
        return bytes;
    }

private:
    static void saveVar(const char *name, std::string &value, bool &had)
    {
        const char *v = SYSgetEnv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void restoreVar(const char *name, const std::string &value,
                           bool had)
    {
        if (had)
            SYSsetEnv(name, value.c_str());
        else
            SYSunsetEnv(name);
    }

    static const ScratchDir &dir()
    {
        static ScratchDir d;
        return d;
    }

    std::string myHome, myDevice;
    bool myHadHome = false, myHadDevice = false;
};

} // namespace kvtest
