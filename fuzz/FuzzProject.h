// A fresh project for the project and operator fuzz targets: the director
// made current, torn down with every process-wide root and error cleared,
// so each input starts alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorManager.h"

// A node of the type in the project's channel network "ch1" (made on first
// use and kept in channels), or null.
inline OP_Node *fuzzMakeNode(OP_Director &director, OP_Network *&channels,
                             const char *type, const char *name)
{
    if (!channels) {
        OP_Network *ch = director.getManager(OP_MANAGER_CHANNELS);
        channels = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
    }
    return channels ? channels->createNode(type, name) : nullptr;
}

// A player run's command output goes to sink, its synth writes nowhere,
// and its scripts and expressions get small budgets: a looping script or
// expression ends within milliseconds instead of taking the run's time.
inline void fuzzQuietPlayer(CMD_Manager &cmd, std::ostream &sink)
{
    cmd.setOutputStream(&sink);
    cmd.setErrorStream(&sink);
    cmd.setSynthScratchDir("/nonexistent/kv-fuzz");
    cmd.setBudget(CMD_SYNTH, {2000, 0.02});
    cmd.setBudget(CMD_TRUSTED, {2000, 0.02});
    cmd.setFrameBudget(0.02);
}

struct FuzzProject {
    FuzzProject() : director(std::make_unique<OP_Director>("director"))
    {
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
    }
    ~FuzzProject()
    {
        OPsetRootNetwork(nullptr);
        director.reset();
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
    }
    // A node of the type in a channel network "ch1" (made on first use),
    // or null.
    template <typename T>
    T *makeChop(const char *type, const char *name)
    {
        return dynamic_cast<T *>(
            fuzzMakeNode(*director, channels, type, name));
    }

    std::unique_ptr<OP_Director> director;
    OP_Network *channels = nullptr;
};

// One project for a whole fuzz run, made once (in LLVMFuzzerInitialize):
// making a director costs far more than most inputs do, and an input that
// leaves allocations behind has the fuzzer search for leaks after it. An
// input makes its nodes in it; clearChannels removes the nodes of "ch1",
// clear puts the whole project back as a fresh one (every node, group,
// alias and variable gone through a load that replaces the project with
// nothing, the time settings as they were made); both clear the errors.
struct FuzzSession {
    explicit FuzzSession(const char *name = "director")
        : director(std::make_unique<OP_Director>(name))
    {
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        CMD_Manager *cmd = director->getCommandManager();
        fps = cmd->getFramesPerSecond();
        start = cmd->getGlobalStart();
        end = cmd->getGlobalEnd();
    }
    // A node of the type in the channel network "ch1" (made on first use),
    // or null.
    template <typename T>
    T *makeChop(const char *type, const char *name)
    {
        return dynamic_cast<T *>(
            fuzzMakeNode(*director, channels, type, name));
    }
    void clearChannels()
    {
        if (channels)
            channels->destroyAllChildren();
        clearErrors();
    }
    void clear()
    {
        std::istringstream nothing;
        director->load(nothing, 0, 0, nullptr, 0);
        channels = nullptr;
        CMD_Manager *cmd = director->getCommandManager();
        cmd->setFramesPerSecond(fps);
        cmd->setRange(start, end);
        clearErrors();
    }
    void clearErrors()
    {
        director->getErrorManager().clearErrors();
        UTgetErrorManager()->clearErrors();
    }

    std::unique_ptr<OP_Director> director;
    OP_Network *channels = nullptr;
    float fps = 0, start = 0, end = 0;
};

// An entry input: the first byte's bits choose the form (bit 0: binary)
// and the caller's options; the rest is the entry's body.
struct ChopFuzzEntry {
    ChopFuzzEntry(const uint8_t *data, size_t size)
        : flags(size ? data[0] : 0),
          body(reinterpret_cast<const char *>(data) + (size ? 1 : 0),
               size ? size - 1 : 0)
    {
    }
    int binary() const { return flags & 1; }

    uint8_t flags;
    std::string body;
};

// Reads the entry's body as node's entry called name ("bts" + name or
// "ts" + name for a slice state, by the entry's form).
template <typename Node>
void fuzzLoadEntry(Node *node, const ChopFuzzEntry &entry, const std::string &binaryName,
                   const std::string &textName)
{
    std::istringstream body(entry.body);
    node->loadEntry(body, entry.binary(), (entry.binary() ? binaryName : textName).c_str(),
                    (long long)entry.body.size(), "");
}

// Cooks node at each of times, the project's evaluate time set first.
template <typename Node>
void fuzzCookAt(OP_Director &director, Node *node, std::initializer_list<float> times)
{
    for (float t : times) {
        director.getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        node->getCookedClip(&ctx);
    }
}

// The run's one session with every module installed, made on first use
// (for targets that need no initialisation of their own).
inline FuzzSession &fuzzWiredSession()
{
    static FuzzSession *session = [] {
        APinstallModules();
        return new FuzzSession();
    }();
    return *session;
}
