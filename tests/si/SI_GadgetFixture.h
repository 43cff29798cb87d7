// The interface widgets' tests: the gadget fixture, with the dialog
// reader, the widget builders and the shared looks reset after each test,
// and a few event passes to deliver what a change sent.
#pragma once

#include "si/SI_Look.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_WidgetFactory.h"

class SI_GadgetFixture : public UI_GadgetFixture
{
protected:
    using UI_GadgetFixture::UI_GadgetFixture;
    void TearDown() override
    {
        UIresetDialogReader();
        UIresetWidgetFactory();
        SIresetLooks();
        UI_GadgetFixture::TearDown();
    }
    void deliver()
    {
        for (int i = 0; i < 8; i++)
            queue->deliverPass();
    }
};
