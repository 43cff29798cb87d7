// What the dialog tests share: a queue, a UI manager at 10 pixels a unit,
// an application's tables and the error stream.
#pragma once

#include "tests/support/KvTestSupport.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

// A queue, a UI manager, an application's tables and the error stream;
// what the dialogs built is destroyed before the manager.
class DialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toErrors = std::make_unique<kvtest::StreamRedirect>(std::cerr, errors);
        queue.reset(new UI_Queue(1024));
        manager.reset(new UI_Manager(queue.get(), nullptr));
        app.reset(new UI_SymbolTables("app"));
        manager->setOffscreenPixelsPerUnit(10);
        // The interface's standard colours are read from the colour table
        // once, by whatever asks first; asked here, what that reading
        // says (these tests have no table to read) lies outside every
        // test's errors, whichever test runs first.
        UI_Looks::getColor(0);
        errors.str("");
    }
    void TearDown() override
    {
        app.reset();
        UIresetDialogReader();
        UIresetWidgetFactory();
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        toErrors.reset();
    }

    int parse(const std::string &text, UI_SymbolTables *tables)
    {
        return UIparseBytesFor(text.data(), text.size(), "test.ui", tables);
    }
    int parse(const std::string &text) { return parse(text, app.get()); }

    UI_Feel *gadget(const char *name)
    {
        return dynamic_cast<UI_Feel *>(app->getObjectSymbol(name));
    }
    int messageCount(const std::string &text) const
    {
        const std::string all = errors.str();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos;
             at = all.find(text, at + 1))
            n++;
        return n;
    }

    std::ostringstream errors;

    std::unique_ptr<kvtest::StreamRedirect> toErrors;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<UI_SymbolTables> app;
};
