// A sound device without a sound card for the tests: HOME is pointed at a
// scratch folder whose .asoundrc defines the device "kvtest", playing into
// the raw file out.raw and recording from the raw file in.raw, both over
// the "null" device; KELVO_AUDIO_DEVICE names it. Both are put back by
// the destructor. The sound library reads its configuration once per
// process, so every FileSound of a process shares one folder; each starts
// with both files empty.
#pragma once

#include "sys/SYS_Env.h"
#include "tests/support/KvTestSupport.h"

#include <string>

namespace kvtest {

class FileSound {
public:
    FileSound()
    {
        saveVar("HOME", myHome, myHadHome);
        saveVar("KELVO_AUDIO_DEVICE", myDevice, myHadDevice);
        const std::string rc =
            "pcm.kvtestout {\n type file\n slave.pcm \"null\"\n file \"" +
            outPath() + "\"\n format \"raw\"\n}\n"
            "pcm.kvtestin {\n type file\n slave.pcm \"null\"\n file "
            "\"/dev/null\"\n infile \"" +
            inPath() + "\"\n format \"raw\"\n}\n"
            "pcm.kvtest {\n type asym\n playback.pcm \"kvtestout\"\n "
            "capture.pcm \"kvtestin\"\n}\n";
        writeFile(file(".asoundrc"), rc);
        writeFile(inPath(), std::string());
        writeFile(outPath(), std::string());
        SYSsetEnv("HOME", dir().path().c_str());
        SYSsetEnv("KELVO_AUDIO_DEVICE", "kvtest");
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
