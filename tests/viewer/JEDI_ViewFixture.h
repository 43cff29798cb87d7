// What the object editor's view tests share: a project with "/obj", the
// dialogs of the source tree, a queue the view's updates go through, and a
// view made as the player makes it (panel flag on, no toolbars) that keeps
// its records up to date although no window shows it.
#pragma once

#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "tests/support/KvWiredTree.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_View.h"

#include <memory>
#include <sstream>

class JEDI_ViewFixture : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        UI_Object::setGlobals(nullptr, &queue, nullptr);
        dialogEnv = std::make_unique<DM_DialogEnv>(errors);
    }
    void TearDown() override
    {
        view.reset();
        dialogEnv.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        kvtest::WiredTree::TearDown();
    }
    // The player's view: flags 1 and 1 passed on, panel flag on (without a
    // panel the view tool is the scene's current state).
    JEDI_View *makeView(int panel = 1)
    {
        view.reset(new JEDI_View(objects, "gadview", "Gadget Viewer", nullptr, 0,
                                 0, 0, 0, 0, 0, nullptr, nullptr, 1, 1, 0, 0, panel,
                                 nullptr));
        view->setAlwaysUpdate(1);
        pump();
        // The player's view has no status line: its tool's hint is kept as
        // a "DM" message of the error manager, which the next command would
        // print with its own words. The tests read each command's own.
        UTgetErrorManager()->clearErrors();
        return view.get();
    }
    void pump()
    {
        for (int i = 0; i < 8; i++)
            queue.deliverPass();
    }
    // A geometry object whose display operator is a box.
    OBJ_Node *geometry(const char *name)
    {
        auto *o = dynamic_cast<OBJ_Node *>(objects->createNode("geo", name));
        if (o && o->createNode("box", "box1"))
            o->getChild(0)->setFlag('d', 1);
        if (o)
            o->setFlag('d', 1);
        return o;
    }
    OBJ_Node *object(const char *type, const char *name)
    {
        return dynamic_cast<OBJ_Node *>(objects->createNode(type, name));
    }
    DM_Viewport *active() { return view->getWorkbench()->getActive(); }

    UI_Queue queue{4096};
    std::ostringstream errors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
    std::unique_ptr<JEDI_View> view;
};
