// The start shared by the view fuzz targets: the player's modules
// installed, an event queue and a UI manager for the views to post to, and
// one project session kept for the whole run.
#pragma once

#include "app/AP_Install.h"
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
    // Delivers the events the views posted, a few passes deep.
    void pump(int passes = 4)
    {
        for (int i = 0; i < passes; i++)
            queue->deliverPass();
    }
};
