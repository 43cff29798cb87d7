// The utility windows' tests: the wired project, a UI queue and manager
// without a display (dialogs read at the off-screen scale), and a few
// event passes to deliver what a change sent.
#pragma once

#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>

#include <memory>

class OPUI_WindowFixture : public kvtest::WiredTree
{
protected:
    void SetUp() override
    {
        WiredTree::SetUp();
        cmd = director->getCommandManager();
        testing::internal::CaptureStderr();
        queue.reset(new UI_Queue(256));
        manager.reset(new UI_Manager(queue.get(), nullptr));
        testing::internal::GetCapturedStderr();
        manager->setOffscreenPixelsPerUnit(10);
    }
    // Tests release their window first, then call this.
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UIresetDialogReader();
        UIresetWidgetFactory();
        UIresetFeelState();
        WiredTree::TearDown();
    }
    void deliver()
    {
        for (int i = 0; i < 8; i++)
            queue->deliverPass();
    }

    CMD_Manager *cmd = nullptr;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};
