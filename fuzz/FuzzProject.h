// A fresh project for the project and operator fuzz targets: the director
// made current, torn down with every process-wide root and error cleared,
// so each input starts alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorManager.h"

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
        if (!channels) {
            OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
            channels = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        }
        return channels ? dynamic_cast<T *>(channels->createNode(type, name))
                        : nullptr;
    }

    std::unique_ptr<OP_Director> director;
    OP_Network *channels = nullptr;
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
