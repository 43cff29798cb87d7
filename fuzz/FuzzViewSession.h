// The start shared by the view fuzz targets: the player's modules
// installed, an event queue and a UI manager for the views to post to, and
// one project session kept for the whole run.
#pragma once

#include <string>

#include "app/AP_Install.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

struct FuzzViewSession {
    UI_Queue *queue = nullptr;
    UI_Manager *manager = nullptr;
    FuzzSession *session = nullptr;

    // Made once, in the fuzzer's initialisation; never freed, as the
    // process ends with the run.
    explicit FuzzViewSession(int queueSize)
    {
        APinstallModules();
        queue = new UI_Queue(queueSize);
        manager = new UI_Manager(queue, nullptr);
        session = new FuzzSession();
    }
    // An object of a type the input picks, named after its type and one of
    // four numbers (a second pick of a name replaces nothing: null then).
    OP_Node *makeObject(FuzzReader &in)
    {
        OP_Network *objects = session->director->getManager(OP_MANAGER_OBJECTS);
        const char *type = theFuzzObjectTypes[in.byte() % 8];
        const std::string name = std::string(type) + std::to_string(in.byte() % 4);
        return objects->createNode(type, name.c_str());
    }
    // Delivers the events the views posted, a few passes deep.
    void pump(int passes = 4)
    {
        for (int i = 0; i < passes; i++)
            queue->deliverPass();
    }
};
