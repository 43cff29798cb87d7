// The transport inside a wired project: a new frame rate stretches the
// project's channels unless KELVO_NO_FPS_SCALE is set, and the step
// channels come from channel paths and channel groups of the project.
#include "si/SI_Install.h"
#include "si/SI_Playback.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Queue.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Range.h"
#include "ui/UI_Slider.h"
#include "si/SI_Slider.h"
#include "ui/UI_SliderField.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class SI_PlaybackWiredTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        SIresetState();
        UI_Object::setGlobals(nullptr, &myQueue, nullptr);
        myTime.reset(new UI_Value(0.0f));
    }
    void TearDown() override
    {
        myTransport.reset();
        SIresetState();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        kvtest::WiredTree::TearDown();
    }
    // Every queued record delivered: value handlers run from the queue.
    void pump()
    {
        for (int i = 0; i < 6; i++)
            myQueue.deliverPass();
    }
    void start()
    {
        myTransport.reset(new SI_Playback(myTime.get()));
        myTransport->init(nullptr, nullptr);
        pump();
    }

    UI_Queue myQueue{1024};
    std::unique_ptr<UI_Value> myTime;
    std::unique_ptr<SI_Playback> myTransport;
};

// The project's 25 fps range of 100 frames and a channel keyed over it,
// then the rate 30: the range keeps its seconds and moves its end a
// little; the channel follows it unless the environment says not to.
TEST_F(SI_PlaybackWiredTest, NewRateStretchesChannelsUnlessTold)
{
    for (int noScale : {0, 1}) {
        SCOPED_TRACE(noScale);
        CH_Manager *m = OPgetRootManager();
        ASSERT_NE(m, nullptr);
        m->setFrameCount(100);
        m->setFramesPerSecondKeepFrames(25);
        const float oldEnd = m->getGlobalEnd();
        CH_Collection *col = director->getChannels();
        ASSERT_NE(col, nullptr);
        CH_Channel *c = col->addChannel(noScale ? "still" : "spin");
        ASSERT_NE(c, nullptr);
        c->insertKey(0);
        c->insertKey(oldEnd);
        ASSERT_FLOAT_EQ(c->getEnd(), oldEnd);
        if (noScale)
            UTsetEnv("KELVO_NO_FPS_SCALE", "1");
        start();
        UI_Value *rate = myTransport->getValueSymbol("frameRate");
        rate->setValue(30.0f);
        rate->changed(nullptr);
        pump();
        UTunsetEnv("KELVO_NO_FPS_SCALE");
        EXPECT_FLOAT_EQ(m->getFramesPerSecond(), 30);
        const float newEnd = m->getGlobalEnd();
        EXPECT_NE(newEnd, oldEnd);
        EXPECT_NEAR(newEnd, oldEnd, 1.0f / 25);
        EXPECT_FLOAT_EQ(c->getEnd(), noScale ? oldEnd : newEnd);
        myTransport.reset();
    }
}

TEST_F(SI_PlaybackWiredTest, StepChannelsFromPathsAndGroups)
{
    OP_Node *geo1 = objects->createNode("geo", "geo1");
    OP_Node *geo2 = objects->createNode("geo", "geo2");
    ASSERT_NE(geo1, nullptr);
    ASSERT_NE(geo2, nullptr);
    CH_Channel *tx = geo1->getChannels()->addChannel("tx");
    CH_Channel *ty = geo2->getChannels()->addChannel("ty");
    CH_Channel *rx = geo1->getChannels()->addChannel("rx");
    ASSERT_TRUE(tx && ty && rx);
    CH_Manager *m = OPgetRootManager();
    CH_Group *spins = new CH_Group("spins");
    spins->addChannel(rx);
    m->addGroup(spins, 1);
    CH_Group *other = new CH_Group("other");
    other->addChannel(ty);
    m->addGroup(other, 1);
    start();

    auto sorted = [](std::vector<CH_Channel *> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const struct {
        const char *text;
        std::vector<CH_Channel *> want;
    } cases[] = {
        {"/obj/geo?/t?", {tx, ty}},
        {"/obj/geo1/*", {tx, rx}},
        {"spins", {rx}},
        {"/obj/geo1/tx spins,other", {tx, rx, ty}},
        {"* ^other", {rx}},
        {"", {}},
        {"/obj/nosuch/tx", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SI_Playback::setStepChannels(c.text);
        pump();
        EXPECT_EQ(sorted(myTransport->getStepChannels()), sorted(c.want));
    }
}

// The shipped transport dialog read as the player reads it: its sliders and
// fields are the toolkit's gadgets bound to the transport's values, and no
// kind is left as a plain feel.
TEST_F(SI_PlaybackWiredTest, ShippedDialogBuildsItsValueGadgets)
{
    testing::internal::CaptureStderr();
    myTransport.reset(new SI_Playback(myTime.get()));
    myTransport->init(nullptr);
    pump();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("plain feel"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Couldn't open"), std::string::npos) << errors;

    UI_Value *frame = myTransport->getValueSymbol("currentFrame");
    auto *slider = dynamic_cast<UI_Slider *>(
        myTransport->getObjectSymbol("frameSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getValue(), frame);
    EXPECT_NE(slider->thumbLook, nullptr);

    // The toolkit's slider field, or the labelled slider once the widgets
    // installed their builders: either way the field and the slider show
    // the frame.
    UI_Object *frameField = myTransport->getObjectSymbol("frameField");
    UI_InputField *field = nullptr;
    UI_Slider *fieldSlider = nullptr;
    if (auto *toolkit = dynamic_cast<UI_SliderField *>(frameField)) {
        field = toolkit->getField();
        fieldSlider = toolkit->getSlider();
    } else if (auto *labelled = dynamic_cast<SI_Slider *>(frameField)) {
        field = labelled->getField();
        fieldSlider = labelled->getSlider();
    }
    ASSERT_NE(field, nullptr);
    ASSERT_NE(fieldSlider, nullptr);
    EXPECT_EQ(field->getValue(), frame);
    EXPECT_EQ(fieldSlider->getValue(), frame);
    // The project counts whole frames: the frame fields take whole numbers.
    ASSERT_NE(OPgetRootManager(), nullptr);
    const int wholeFrames = OPgetRootManager()->getIntegerFrames() ? 1 : 0;
    const int fieldType = wholeFrames ? UI_INPUT_INTEGER : UI_INPUT_FLOAT;
    EXPECT_EQ(field->getFieldType(), fieldType);

    auto *endField = dynamic_cast<UI_LabelledField *>(
        myTransport->getObjectSymbol("rangeEndField"));
    ASSERT_NE(endField, nullptr);
    EXPECT_EQ(endField->getField()->getFieldType(), fieldType);
    EXPECT_NE(dynamic_cast<UI_Range *>(
                  myTransport->getObjectSymbol("rangeSlider")),
              nullptr);
}

} // namespace
