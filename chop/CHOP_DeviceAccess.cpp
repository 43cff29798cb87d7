#include "chop/CHOP_DeviceAccess.h"

#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "op/OP_Node.h"
#include "op/OP_ParmTrust.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Serial.h"
#include "sys/SYS_Time.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The entries of the user's device list.
std::vector<std::string> configuredDevices()
{
    std::vector<std::string> out;
    const char *list = UTgetEnv("KELVO_SERIAL_DEVICES");
    if (!list)
        return out;
    std::string all = list;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool hasPatternChars(const std::string &s)
{
    return s.find_first_of("*?[") != std::string::npos;
}

// Whether a part of the path between slashes is "." or "..".
bool hasDotPart(const std::string &path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "." || part == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool matches(const std::string &text, const std::string &pattern)
{
    UT_String t(text.c_str(), 1);
    return t.match(pattern.c_str(), 1) != 0;
}

// Whether the user named the name as it is written: an entry is the name
// itself, or a pattern the name matches. Only the text is compared: nothing
// on disk is looked at for a name the user did not write down.
bool isNamed(const std::vector<std::string> &entries, const std::string &given)
{
    for (const std::string &entry : entries)
        if (hasPatternChars(entry) ? matches(given, entry) : given == entry)
            return true;
    return false;
}

// Whether the real path of a name the user named may open: it is an
// entry's real path, or both the name and its real path match a pattern.
bool opens(const std::vector<std::string> &entries, const std::string &given, const char *real)
{
    for (const std::string &entry : entries) {
        if (hasPatternChars(entry)) {
            if (matches(given, entry) && matches(real, entry))
                return true;
            continue;
        }
        char buf[4096];
        if (SYSrealPath(entry.c_str(), buf, sizeof buf) == 0 && std::strcmp(real, buf) == 0)
            return true;
    }
    return false;
}

} // namespace

int CHOPcheckDevicePath(const char *name, bool synthTrust, std::string *path,
                        std::string *reason)
{
    std::string given = name ? name : "";
    auto refuse = [&](const std::string &why) {
        if (reason)
            *reason = "Device " + given + " refused: " + why;
        return 0;
    };
    if (!synthTrust) {
        if (path)
            *path = given;
        return 1;
    }
    if (given.empty())
        return refuse("no device named");
    for (unsigned char c : given)
        if (c < 0x20 || c == 0x7f)
            return refuse("not a device path");
    if (given[0] != '/')
        return refuse("not a device path");
    // A "." or ".." part would let a name that matches a pattern of the
    // list ("/dev/ttyUSB*/../..") reach any path of the machine and learn
    // from the reason whether it exists: a device path names its device
    // directly.
    if (hasDotPart(given))
        return refuse("not a device path");

    // A name the user did not list gets one answer whatever is there, so
    // that synth content cannot tell which paths of the machine exist; with
    // no list at all nothing is even looked at.
    const char *const unlisted =
        "not among the devices the user configured (KELVO_SERIAL_DEVICES)";
    std::vector<std::string> entries;
    for (const std::string &entry : configuredDevices())
        if (entry[0] == '/')
            entries.push_back(entry);
    if (entries.empty())
        return refuse(unlisted);
    // A name the user did not write down (a link to a listed device under
    // another name included) is refused before its path is resolved: synth
    // content cannot make the player walk, stat or mount paths of its
    // choosing.
    if (!isNamed(entries, given))
        return refuse(unlisted);

    // The user named it: the precise reason.
    char real[4096];
    SYS_StatInfo st;
    if (SYSrealPath(given.c_str(), real, sizeof real) != 0 || SYSstat(real, &st) != 0)
        return refuse("no such device");
    if ((st.mode & SYS_MODE_TYPE) != SYS_MODE_CHR)
        return refuse("not a character device");
    if (!opens(entries, given, real))
        return refuse(unlisted);
    if (path)
        *path = real;
    return 1;
}

int CHOP_DeviceChoice::update(const char *name, bool synthTrust)
{
    const char *n = name ? name : "";
    if (given == n && synth == synthTrust)
        return 0;
    given = n;
    synth = synthTrust;
    if (CHOPcheckDevicePath(n, synthTrust, &device, &refusal))
        refusal.clear();
    else
        device.clear();
    return 1;
}

bool CHOPdeviceSynthTrust(bool nameTextUntrusted, const OP_Context &ctx)
{
    if (nameTextUntrusted)
        return true;
    return ctx.dataAccess().trust == VFS_Trust::SYNTH;
}

double CHOP_RecordPacer::intervalFor(double rate)
{
    if (!std::isfinite(rate) || rate <= 0)
        rate = 60;
    if (rate < 1)
        rate = 1;
    if (rate > 1000)
        rate = 1000;
    return 1.0 / rate;
}

void CHOP_RecordPacer::waitTurn(double rate, const std::atomic<int> &stop)
{
    using clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(intervalFor(rate)));
    clock::time_point now = clock::now();
    if (!myStarted || now > myNext + interval) {
        myStarted = true;
        myNext = now + interval;
        return;
    }
    // Short naps, so that a stopping operator is not held up.
    while (!stop && now < myNext) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            myNext - now);
        SYSsleepMs(int(left.count() > 5 ? 5 : (left.count() < 1 ? 1 : left.count())));
        now = clock::now();
    }
    myNext += interval;
}

static_assert(CHOP_OTHER_PORT == SYS_SERIAL_LINES,
              "each Serial Port entry of the Port menu is one serial line");

const char *CHOPserialPortDevice(int menuIndex)
{
    return menuIndex < CHOP_OTHER_PORT ? SYSserialLineDevice(menuIndex) : nullptr;
}

const char *CHOPserialPortName(OP_Node &node, int menuIndex, int nameParm,
                               float t, const OP_Context &ctx, UT_String &text,
                               bool *synthTrust)
{
    const char *name = CHOPserialPortDevice(menuIndex);
    const bool fromText = name == nullptr;
    if (fromText) {
        node.evalString(text, nameParm, 0, t);
        name = text.buffer() ? text.buffer() : "";
    }
    *synthTrust = CHOPdeviceSynthTrust(fromText && OPisUntrustedText(node, nameParm), ctx);
    return name;
}
