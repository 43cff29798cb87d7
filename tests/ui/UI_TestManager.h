// A UI manager for the tests. The tests run without the player's resource
// file, whose absence the manager reports on standard error when it starts:
// that report is swallowed here so that it does not fill the test output.
#pragma once

#include "ui/UI_Manager.h"

#include <gtest/gtest.h>

#include <memory>

inline std::unique_ptr<UI_Manager> UItestManager(UI_Queue *queue, RE_OGLRender *render)
{
    testing::internal::CaptureStderr();
    auto manager = std::make_unique<UI_Manager>(queue, render);
    testing::internal::GetCapturedStderr();
    return manager;
}
