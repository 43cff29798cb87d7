// A real X server (the project's Xvfb), the application render, a queue
// with the input thread's generator and a UI manager: what the tests of
// windows and gadgets on the screen share.
#pragma once

#include "render/RE_OGLRender.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"
#include "ui/NT_Window.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "tests/ui/UI_TestManager.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

class UI_DisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        x.reset(new kvtest::XvfbServer());
        if (!x->ok())
            GTEST_SKIP() << x->why();
        UI_Queue::resetLastButtons();
        render.reset(new RE_OGLRender(nullptr));
        render->makeAppRender();
        queue.reset(new UI_Queue(0));
        manager = UItestManager(queue.get(), render.get());
        UI_Object::setGlobals(manager.get(), queue.get(), render.get());
        gen.reset(new NT_EventGenerator());
        ASSERT_EQ(queue->addGenerator(gen.get()), 1);
        d = render->getServer()->getDisplay();
    }
    void TearDown() override
    {
        if (!x || !x->ok())
            return;
        win.reset();
        queue->removeGenerator(gen.get());
        gen.reset();
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        render.reset();
        x.reset();
        UIresetWindowState();
    }
    // Delivers what the server and the input thread send for ms.
    void pump(int ms)
    {
        SYSsyncDisplay(d);
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            queue->pollGenerators();
            queue->deliverPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Pumps until done() answers true or maxMs have passed; a slow build
    // (the thread sanitizer under load) may take longer than a fixed pause
    // to deliver a click.
    template <class Done>
    bool pumpUntil(Done done, int maxMs)
    {
        for (int waited = 0; waited < maxMs && !done(); waited += 20)
            pump(20);
        return done();
    }

    std::unique_ptr<kvtest::XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<NT_EventGenerator> gen;
    std::unique_ptr<NT_Window> win;
    SYS_Display *d = nullptr;
};
