// Memory collections of states: store, recall and remove through the
// owner's memory operations, names never stored, replacing a name, and the
// view collection freeing its records once when it goes.
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_ViewState.h"
#include "viewer/DM_Viewport.h"
#include "si/SI_MemoryButtons.h"

#include "tests/viewer/DM_SceneTeardown.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

int theRecordsAlive = 0;

class CountedRecord : public DM_MemoryRecord {
public:
    explicit CountedRecord(int v) : value(v) { theRecordsAlive++; }
    ~CountedRecord() override { theRecordsAlive--; }
    int value;
};

// A state whose "settings" are one integer.
class IntState : public DM_State {
public:
    explicit IntState(DM_SceneManager *s) : DM_State(s, 0, "int", nullptr, nullptr) {}
    DM_MemoryRecord *saveMemory() override
    {
        saves++;
        return new CountedRecord(setting);
    }
    void freeMemory(DM_MemoryRecord *r) override
    {
        frees++;
        delete r;
    }
    int restoreMemory(DM_MemoryRecord *r) override
    {
        restores++;
        setting = static_cast<CountedRecord *>(r)->value;
        return 1;
    }
    int setting = 0, saves = 0, frees = 0, restores = 0;
};

class DM_ViewCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        theRecordsAlive = 0;
        myScene.reset(new DM_SceneManager());
        myState.reset(new IntState(myScene.get()));
    }
    void TearDown() override
    {
        myState.reset();
        myScene.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    UI_Queue myQueue{64};
    std::unique_ptr<DM_SceneManager> myScene;
    std::unique_ptr<IntState> myState;
};

TEST_F(DM_ViewCollectionTest, StoreRecallRemove)
{
    {
        DM_ViewCollection c;
        IntState &s = *myState;
        s.setting = 11;
        c.storeMemory("3", &s);
        s.setting = 99;
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            EXPECT_EQ(c.recallMemory("3", &s), 1);
            EXPECT_EQ(s.setting, 11);
            s.setting = 50;
        }
        // Names never stored, and null names or owners, call nobody.
        const int calls = s.saves + s.frees + s.restores;
        EXPECT_EQ(c.recallMemory("7", &s), 0);
        c.removeMemory("7", &s);
        c.storeMemory(nullptr, &s);
        c.storeMemory("4", nullptr);
        EXPECT_EQ(c.recallMemory(nullptr, &s), 0);
        EXPECT_EQ(c.recallMemory("3", nullptr), 0);
        EXPECT_EQ(s.saves + s.frees + s.restores, calls);

        // Storing a name again frees the record it held, through the owner:
        // the new record takes the name's entry, and nothing else points at
        // the old one, so keeping it would lose it for good (a leak each time
        // a caller stores without removing first).
        c.storeMemory("3", &s);
        EXPECT_EQ(s.frees, 1);
        EXPECT_EQ(theRecordsAlive, 1);
        c.removeMemory("3", &s);
        EXPECT_EQ(s.frees, 2);
        EXPECT_EQ(c.findMemory("3"), nullptr);
        c.removeMemory("3", &s);
        EXPECT_EQ(s.frees, 2);
        EXPECT_EQ(theRecordsAlive, 0);

        // What the collection holds when it goes is freed once, by it.
        for (const char *n : {"1", "2", "9", "0", "__0_tmp__memory___"})
            c.storeMemory(n, &s);
        EXPECT_EQ(theRecordsAlive, 5);
        s.frees = 0;
    }
    EXPECT_EQ(theRecordsAlive, 0);
    EXPECT_EQ(myState->frees, 0);
}

TEST_F(DM_ViewCollectionTest, NewCollectionIsEmpty)
{
    SI_MemoryButtons strip(0, 1, 0, 0, 9, 10);
    DM_ViewCollection c;
    c.addGadget(&strip);
    c.storeMemory("1", myState.get());
    std::unique_ptr<SI_MemoryCollection> fresh(c.newCollection());
    EXPECT_STREQ(fresh->className(), "DM_ViewCollection");
    EXPECT_EQ(fresh->entries(), 0);
    EXPECT_TRUE(fresh->gadgets().empty());
    fresh->copyGadgets(c);
    EXPECT_EQ(fresh->gadgets().size(), 1u);
    EXPECT_EQ(fresh->gadgets()[0], &strip);
    c.removeGadget(&strip);
    EXPECT_TRUE(c.gadgets().empty());
}

// A view stored with one viewing tool is recalled with another: both use
// the program's one view collection.
TEST_F(DM_ViewCollectionTest, ViewsAreSharedBetweenTools)
{
    myScene->makeStandardViews(0, 0);
    {
        DM_ViewState a(myScene.get(), 0, "a", nullptr);
        DM_ViewState b(myScene.get(), 0, "b", nullptr);
        DM_ViewCollection &views = DM_ViewState::viewCollection();
        EXPECT_EQ(&views, &DM_ViewState::viewCollection());
        DM_Viewport *persp = myScene->findViewport("persp1");
        myScene->setCurrent(persp);
        persp->getViewState().rotate(2, 30.0f);
        const UT_Matrix4 stored = persp->getViewState().block().rotation;
        views.storeMemory("5", &a);
        persp->getViewState().rotate(1, 30.0f);
        EXPECT_EQ(views.recallMemory("5", &b), 1);
        EXPECT_EQ(persp->getViewState().block().rotation, stored);
        views.removeMemory("5", &b);
        EXPECT_EQ(views.findMemory("5"), nullptr);
    }
    myState.reset();
    DMdeleteScene(myScene);
}

} // namespace
