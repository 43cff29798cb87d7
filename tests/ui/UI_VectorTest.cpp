#include "ui/UI_Queue.h"
#include "ui/UI_Vector.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class Recorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override { seen.push_back(*e); }
    std::vector<UI_Event> seen;
};

class MenuOf3 : public UI_MenuValue
{
public:
    int getEntryCount() const override { return 3; }
    const char *getEntryLabel(int) const override { return "x"; }
};

class UI_VectorTest : public ::testing::Test
{
protected:
    void SetUp() override { UI_Object::setGlobals(nullptr, &queue, nullptr); }
    void TearDown() override { UI_Object::setGlobals(nullptr, nullptr, nullptr); }
    UI_Queue queue{256};
};

TEST_F(UI_VectorTest, AtLeastOneComponentAndSharedDummy)
{
    UI_Vector v(0, UI_Vector::KIND_FLOAT);
    EXPECT_EQ(v.getComponentCount(), 1);
    EXPECT_EQ(v.getCount(), 1);
    EXPECT_NE(v.getComponent(-1), nullptr);
    EXPECT_EQ(v.getComponent(-1), v.getComponent(1));
    EXPECT_NE(v.getComponent(0), v.getComponent(1));
    EXPECT_EQ(v.isVector(), 1);

    // Made empty, with or without a kind: no components, only the dummy.
    UI_Vector none, ints(UI_Vector::KIND_INT);
    EXPECT_EQ(none.getComponentCount(), 0);
    EXPECT_EQ(none.getElementKind(), UI_Vector::KIND_FLOAT);
    EXPECT_EQ(ints.getComponentCount(), 0);
    EXPECT_EQ(ints.getElementKind(), UI_Vector::KIND_INT);
    EXPECT_EQ(ints.getComponent(0), v.getComponent(-1));
}

TEST_F(UI_VectorTest, ComponentChangePullsIntoVector)
{
    float init[3] = {1, 2, 3};
    Recorder obs;
    UI_Vector v(init, 3);
    v.addDependent(&obs);
    v.getComponent(1)->setValue(5.0f);
    v.getComponent(1)->changed(v.getComponent(1), 1, nullptr);
    queue.processEvents(0);
    float got[3];
    v.getValues(got, 3);
    // Every component is read back, not only the one that changed: they
    // started empty (0), and component 1 is now 5.
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[1], 5.0f);
    EXPECT_EQ(got[2], 0.0f);
    EXPECT_EQ(obs.seen.size(), 1u);
}

TEST_F(UI_VectorTest, PushSetsEveryComponent)
{
    Recorder c0obs;
    UI_Vector v(3, UI_Vector::KIND_FLOAT);
    v.getComponent(0)->addDependent(&c0obs);
    float vals[3] = {4, 5, 6};
    v.setValues(vals, 3);
    v.changed(nullptr, 1, nullptr);
    EXPECT_EQ(v.getComponent(0)->getFloat(), 4.0f);
    EXPECT_EQ(v.getComponent(2)->getFloat(), 6.0f);
    queue.processEvents(0);
    ASSERT_EQ(c0obs.seen.size(), 1u);
    EXPECT_EQ(c0obs.seen[0].source, &v);
    // The vector heard nothing back from its components.
    float got[3];
    v.getValues(got, 3);
    EXPECT_EQ(got[2], 6.0f);
}

TEST_F(UI_VectorTest, OverrideReachesOneComponent)
{
    Recorder vObs, c1, c2;
    UI_Vector v(3, UI_Vector::KIND_INT);
    v.addDependent(&vObs);
    v.getComponent(1)->addDependent(&c1);
    v.getComponent(2)->addDependent(&c2);
    v.sendOverride(1, 2);
    queue.processEvents(0);
    EXPECT_EQ(vObs.seen.size(), 1u);
    EXPECT_EQ(vObs.seen[0].type, UI_OVERRIDE);
    EXPECT_TRUE(c1.seen.empty());
    EXPECT_EQ(c2.seen.size(), 1u);
}

TEST_F(UI_VectorTest, SuppliedComponentsAndConverters)
{
    UI_Value a(1.0f), b(2.0f);
    {
        UI_Vector v(2, &a, &b);
        float got[2];
        v.getValues(got, 2);
        EXPECT_EQ(got[0], 1.0f);
        EXPECT_EQ(got[1], 2.0f);
        v.setFloatConverters([](float *x, int n)
                             { for (int i = 0; i < n; i++) x[i] *= 10; },
                             nullptr);
        v.changed(nullptr, 1, nullptr);
        EXPECT_EQ(a.getFloat(), 10.0f);
        EXPECT_TRUE(a.hasDependent(&v));
    }
    EXPECT_EQ(a.getDependentCount(), 0);
    EXPECT_EQ(b.getDependentCount(), 0);
}

TEST_F(UI_VectorTest, StringKindAndResize)
{
    UI_Vector v(2, UI_Vector::KIND_STRING);
    v.getComponent(0)->setValue("x");
    v.getComponent(0)->changed(v.getComponent(0), 1, nullptr);
    queue.processEvents(0);
    EXPECT_STREQ(v.getString(), "x");
    v.resize(4);
    EXPECT_EQ(v.getComponentCount(), 4);
    EXPECT_EQ(v.getCount(), 4);
}

// A resize leaves the vector's own value exactly as long as its new
// component count, all zeros, also when it shrinks: a longer old array
// would keep elements no component stands for.
TEST_F(UI_VectorTest, ResizeLeavesOneElementPerComponent)
{
    struct Case
    {
        const char *name;
        int kind, from, to;
    };
    const Case cases[] = {
        {"float grows", UI_Vector::KIND_FLOAT, 2, 4},
        {"float shrinks", UI_Vector::KIND_FLOAT, 3, 2},
        {"float to none", UI_Vector::KIND_FLOAT, 3, 0},
        {"int shrinks", UI_Vector::KIND_INT, 4, 1},
        {"int to none", UI_Vector::KIND_INT, 3, 0},
        {"string shrinks", UI_Vector::KIND_STRING, 3, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Vector v(c.from, c.kind);
        std::vector<float> ones(size_t(c.from), 1.0f);
        if (c.kind != UI_Vector::KIND_STRING)
            v.setValues(ones.data(), c.from);
        v.resize(c.to);
        EXPECT_EQ(v.getComponentCount(), c.to);
        EXPECT_EQ(v.getCount(), c.to);
        if (c.kind == UI_Vector::KIND_STRING || c.to == 0)
            continue;
        std::vector<float> got(size_t(c.to), -1.0f);
        v.getValues(got.data(), c.to);
        EXPECT_EQ(got, std::vector<float>(size_t(c.to), 0.0f));
    }
}

// What an event reaching the vector does, by its changed value: a
// component's change pulls every component into the vector; another value
// is copied into the vector and pushed out; the vector's own change pushes;
// events without a value, and other types, are ignored. The vector's
// observers hear once for each event it acts on.
TEST_F(UI_VectorTest, EventsPullFromComponentsOrPushOut)
{
    struct Case
    {
        const char *what;
        int which;  // 0 component 1, 1 a foreign value, 2 the vector, 3 none
        int type;
        std::vector<float> vector, components;
        size_t heard;
    };
    const Case cases[] = {
        {"component", 0, UI_VALUE_CHANGE, {0, 7, 0}, {0, 7, 0}, 1},
        {"foreign value", 1, UI_VALUE_CHANGE, {4, 5, 6}, {4, 5, 6}, 1},
        {"the vector", 2, UI_VALUE_CHANGE, {1, 2, 3}, {1, 2, 3}, 1},
        {"no value", 3, UI_VALUE_CHANGE, {1, 2, 3}, {0, 7, 0}, 0},
        {"other type", 0, UI_OVERRIDE, {1, 2, 3}, {0, 7, 0}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const float init[3] = {1, 2, 3}, other[3] = {4, 5, 6};
        // The observer outlives the vector, which tells its dependents when
        // it goes.
        Recorder obs;
        UI_Vector v(init, 3);
        v.addDependent(&obs);
        v.getComponent(1)->setValue(7.0f);
        UI_Value foreign;
        foreign.setValues(other, 3);
        UI_Value *changedValue[] = {v.getComponent(1), &foreign, &v, nullptr};
        UI_Event e(changedValue[c.which], &v, nullptr, 0);
        e.type = c.type;
        v.handleEvent(&e);
        queue.processEvents(0);
        std::vector<float> got(3), comps(3);
        v.getValues(got.data(), 3);
        for (int i = 0; i < 3; i++)
            comps[size_t(i)] = v.getComponent(i)->getFloat();
        EXPECT_EQ(got, c.vector);
        EXPECT_EQ(comps, c.components);
        EXPECT_EQ(obs.seen.size(), c.heard);
    }
}

// The pull passes the components' values through the converter for values
// coming from them, the push through the one for values going to them.
TEST_F(UI_VectorTest, IntConvertersRunOnTheirWayOnly)
{
    UI_Vector v(2, UI_Vector::KIND_INT);
    v.setIntConverters([](int *x, int n) { for (int i = 0; i < n; i++) x[i] += 100; },
                       [](int *x, int n) { for (int i = 0; i < n; i++) x[i] *= 2; });
    v.getComponent(0)->setValue(3);
    v.getComponent(1)->setValue(4);
    v.changed(v.getComponent(0), 1, nullptr);
    int got[2] = {0, 0};
    v.getValues(got, 2);
    EXPECT_EQ(got[0], 6);
    EXPECT_EQ(got[1], 8);
    EXPECT_EQ(v.getComponent(0)->getInt(), 3);
    v.changed(nullptr, 1, nullptr);
    EXPECT_EQ(v.getComponent(0)->getInt(), 106);
    EXPECT_EQ(v.getComponent(1)->getInt(), 108);
    v.getValues(got, 2);
    EXPECT_EQ(got[0], 6);
}

TEST_F(UI_VectorTest, MenuValueDefaults)
{
    MenuOf3 m;
    EXPECT_EQ(m.getInt(), 0);
    for (int i = -1; i < 4; i++)
    {
        EXPECT_EQ(m.getEntryColor(i), nullptr);
        EXPECT_EQ(m.getEntryLook(i), nullptr);
        EXPECT_EQ(m.isEntryEnabled(i), 1);
        EXPECT_EQ(m.getEntryExtra(i), 0);
    }
}

} // namespace
