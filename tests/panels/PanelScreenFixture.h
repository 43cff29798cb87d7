// A control-panel fixture on the project's Xvfb: the application render,
// a UI manager with the native event generator, and the helpers of the
// screen tests: running the queue, XTest clicks and drags, a feel's
// rectangle in its window, grabbing a window's pixels, and opening a
// panel in a window of its own.
#pragma once

#include "tests/panels/PanelFixture.h"

#include "panels/GAD_Item.h"
#include "render/RE_OGLRender.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"
#include "tests/ui/UI_TestManager.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace paneltest {

class PanelScreenFixture : public PanelFixture
{
protected:
    void SetUp() override
    {
        x.reset(new kvtest::XvfbServer(1600, 1000));
        if (!x->ok())
            GTEST_SKIP() << x->why();
        kvtest::useShippedData();
        PanelFixture::SetUp();
        render.reset(new RE_OGLRender(nullptr));
        render->makeAppRender();
        manager.reset();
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
        queue->removeGenerator(gen.get());
        gen.reset();
        PanelFixture::TearDown();
        render.reset();
        x.reset();
        UIresetWindowState();
        UTunsetEnv("KELVO_PATH");
    }
    void run(int ms)
    {
        SYSsyncDisplay(d);
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            queue->pollGenerators();
            queue->deliverPass();
            queue->processEvents(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A feel's rectangle in its window: x, row of its top, width, height.
    static std::vector<int> rectInWindow(UI_Feel *f, int windowHeight)
    {
        int fx = 0, fy = 0;
        for (UI_Feel *p = f; p && !dynamic_cast<UI_Window *>(p);
             p = p->getParentFeel()) {
            fx += p->getX();
            fy += p->getY();
        }
        return {fx, windowHeight - (fy + f->getHeight()), f->getWidth(),
                f->getHeight()};
    }
    void drag(int x0, int y0, int x1, int y1)
    {
        SYSfakeMotion(d, x0, y0);
        run(60);
        SYSfakeButton(d, 1, 1);
        run(80);
        SYSfakeMotion(d, (x0 + x1) / 2, (y0 + y1) / 2);
        run(60);
        SYSfakeMotion(d, x1, y1);
        run(80);
        SYSfakeButton(d, 1, 0);
        run(150);
    }
    void click(int x0, int y0)
    {
        SYSfakeMotion(d, x0, y0);
        run(60);
        SYSfakeButton(d, 1, 1);
        run(80);
        SYSfakeButton(d, 1, 0);
        run(150);
    }
    // The window's pixels (rows from the top) written to a PNG in the
    // build folder; its path, empty when it could not be grabbed.
    std::string grab(UI_Window *w, const char *name)
    {
        w->redrawNow();
        std::vector<unsigned char> rgb;
        const std::string png = kvtest::buildDir() + "/" + name;
        if (!onScreen(w, rgb) ||
            !kvtest::writePng(png, w->getWidth(), w->getHeight(), rgb))
            return std::string();
        return png;
    }
    // What the window shows now, drawn as it is (rows from the top, RGB).
    bool onScreen(UI_Window *w, std::vector<unsigned char> &rgb)
    {
        render->flush(1);
        SYSsyncDisplay(d);
        return SYSgrabWindowImage(d, w->getNativeWindow(), w->getWidth(),
                                  w->getHeight(), rgb) != 0;
    }
    // A panel of node in a window of its own at (20, y) on the screen.
    GAD_Panel *openWindow(OP_Node *node, int y)
    {
        GAD_Panel *p =
            GAD_PanelList::getInstance()->openPanel(node, GAD_PANEL_WINDOW);
        if (!p || !p->getGadget() || !p->getWindow())
            return nullptr;
        p->setOpen(1, 20, y);
        p->getWindow()->setOpen(1); // as the viewer operator opens its window
        return p;
    }
    // root with inputs wired in order, its panel opened in a window of
    // its own at (20, 20) and given time to show; null when none opened.
    GAD_Panel *openWired(OP_Node *root, std::initializer_list<OP_Node *> inputs)
    {
        int input = 0;
        for (OP_Node *p : inputs)
            root->setInput(input++, p);
        GAD_Panel *p = openWindow(root, 20);
        if (p)
            run(600);
        return p;
    }
    template <typename T> static T *itemOf(GAD_Panel &panel)
    {
        for (int i = 0; i < panel.getItemCount(); i++)
            if (T *t = dynamic_cast<T *>(panel.getItem(i)))
                return t;
        return nullptr;
    }

    std::unique_ptr<kvtest::XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<NT_EventGenerator> gen;
    SYS_Display *d = nullptr;
};


} // namespace paneltest
