// The player's replaceable panel application: the plain base answers -1
// and opens nothing, replacing the current panel deletes the old one (but
// never the one set again), Alt+i opens whichever panel is current, and
// every synth load tells it.
#include "app/AP_PanelInterface.h"

#include "tests/app/PLAY_PlayerFixture.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// A panel that counts what the player asks of it and its own deletion.
class SpyPanel : public AP_PanelInterface
{
public:
    explicit SpyPanel(int *deleted) : myDeleted(deleted) {}
    ~SpyPanel() override { ++*myDeleted; }
    void synthLoaded() override { loads++; }
    int loads = 0;

private:
    int *myDeleted;
};

// Hears a value's announcements.
class Listener : public UI_Object
{
public:
    void heard(UI_Event *) { count++; }
    int count = 0;
};

} // namespace

TEST(AP_PanelInterfaceTest, ThePlainPanelAndItsReplacement)
{
    APsetPanelInterface(nullptr);
    AP_PanelInterface *plain = APgetPanelInterface();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(APgetPanelInterface(), plain);
    EXPECT_EQ(plain->playSong("song.wav"), -1.0f);
    EXPECT_EQ(plain->playChop(nullptr), -1.0f);

    // Opening announces the open value to everyone but the panel.
    UI_Queue queue(0);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    Listener listener;
    plain->openValue().addInterest(
        &listener, static_cast<UI_EventMethod>(&Listener::heard));
    plain->setOpen(1);
    queue.deliverPass();
    EXPECT_EQ(plain->openValue().getInt(), 1);
    EXPECT_EQ(listener.count, 1);
    plain->setOpen(0);
    EXPECT_EQ(plain->openValue().getInt(), 0);
    plain->openValue().removeInterest(&listener);
    UI_Object::setGlobals(nullptr, nullptr, nullptr);

    // A replacement deletes the plain panel; setting it again keeps it.
    int deleted = 0;
    auto *spy = new SpyPanel(&deleted);
    APsetPanelInterface(spy);
    EXPECT_EQ(APgetPanelInterface(), spy);
    APsetPanelInterface(spy);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(APgetPanelInterface(), spy);
    // Null deletes the current one; the next call makes a fresh plain one.
    APsetPanelInterface(nullptr);
    EXPECT_EQ(deleted, 1);
    AP_PanelInterface *fresh = APgetPanelInterface();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(typeid(*fresh) == typeid(AP_PanelInterface));
    // It answers to the toolkit as any application does.
    EXPECT_STREQ(fresh->className(), "UI_Object");
    APsetPanelInterface(nullptr);
}

class AP_PanelInterfacePlayerTest : public kvtest::PlayerFixture
{
protected:
    void TearDown() override
    {
        if (x && x->ok())
            APsetPanelInterface(nullptr);
        kvtest::PlayerFixture::TearDown();
    }
};

TEST_F(AP_PanelInterfacePlayerTest, AltIOpensAndLoadsTellTheCurrentPanel)
{
    // Start-up fills the load notice: it is no longer reported inert.
    for (const std::string &line : APcheckHooks().inert())
        EXPECT_EQ(line.find("(synthLoaded)"), std::string::npos) << line;

    const std::string synth = work.file("a.kvs");
    kvtest::writePlayerSynth(synth, {});
    start({"kelvoplayer"});
    // The player made the plain panel; Alt+i on it opens nothing visible.
    ASSERT_NE(APgetPanelInterface(), nullptr);
    player->keyCommand(AP_KEY_ALT + 'i', 0);
    EXPECT_EQ(APgetPanelInterface()->openValue().getInt(), 1);

    int deleted = 0;
    auto *spy = new SpyPanel(&deleted);
    APsetPanelInterface(spy);
    player->keyCommand(AP_KEY_ALT + 'i', 0);
    EXPECT_EQ(spy->openValue().getInt(), 1);
    load(synth);
    load(synth);
    EXPECT_EQ(spy->loads, 2) << loadMessages;
}

// Alt+i opens the current panel application and nothing else: the panel
// installed at start-up hears its open value once, and with the plain one
// current no other panel is made in its place.
TEST_F(AP_PanelInterfacePlayerTest, AltIOpensOnlyTheCurrentPanelOnce)
{
    start({"kelvoplayer"});
    AP_PanelInterface *installed = APgetPanelInterface();
    ASSERT_NE(installed, nullptr);
    Listener listener;
    installed->openValue().addInterest(
        &listener, static_cast<UI_EventMethod>(&Listener::heard));
    player->keyCommand(AP_KEY_ALT + 'i', 0);
    pump(2);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(APgetPanelInterface(), installed);
    installed->openValue().removeInterest(&listener);

    APsetPanelInterface(nullptr);
    AP_PanelInterface *plain = APgetPanelInterface();
    player->keyCommand(AP_KEY_ALT + 'i', 0);
    pump(2);
    EXPECT_EQ(APgetPanelInterface(), plain);
    EXPECT_TRUE(typeid(*plain) == typeid(AP_PanelInterface));
}
