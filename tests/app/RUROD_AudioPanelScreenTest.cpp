// The audio panel laid out by the player on its X server, with text
// measured by the screen's font: the status line's label shows whole and
// the two gain slider fields span the panel; the network and node menu
// buttons show what is chosen.
#include "tests/app/PLAY_PlayerFixture.h"

#include "app/AP_PanelInterface.h"
#include "app/RUROD_AudioPanel.h"
#include "cmd/CMD_Manager.h"
#include "si/SI_MenuButton.h"
#include "tests/support/KvFileSound.h"
#include "si/SI_Slider.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class RUROD_AudioPanelScreenTest : public kvtest::PlayerFixture
{
protected:
    // The panel lives for the process: its window, open on this test's
    // display, goes with the display.
    void TearDown() override
    {
        if (x && x->ok())
            RURODreleaseAudioPanel();
        kvtest::PlayerFixture::TearDown();
    }
};

// Every feel under f, depth first.
void feelsUnder(UI_Feel *f, std::vector<UI_Feel *> &out)
{
    out.push_back(f);
    for (int i = 0; i < f->getChildCount(); i++)
        feelsUnder(f->getChild(i), out);
}

std::string textOf(UI_Feel *f)
{
    auto *t = dynamic_cast<UI_Text *>(f->getLook());
    return t && t->getText() ? t->getText() : "";
}

// The text the menu button bound to the named value of the panel draws,
// or "(no button)".
std::string buttonText(RUROD_AudioPanel *panel, UI_Feel *window, const char *value)
{
    std::vector<UI_Feel *> feels;
    feelsUnder(window, feels);
    const UI_Value *v = panel->getValueSymbol(value, 0);
    for (UI_Feel *f : feels)
        if (dynamic_cast<SI_MenuButton *>(f) && v && f->getValue() == v)
            return textOf(f);
    return "(no button)";
}

} // namespace

TEST_F(RUROD_AudioPanelScreenTest, StatusLabelShowsWholeAndGainSlidersSpanThePanel)
{
    start({"kelvoplayer"});
    // The Audio entry opens the panel the player installed at its start.
    RUROD_AudioPanel *panel = RURODgetAudioPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(APgetPanelInterface(), panel);
    player->keyCommand(AP_KEY_ALT + 'i', 0);
    pump(4);
    auto *window = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("audio.gad"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isOpen());
    std::vector<UI_Feel *> feels;
    feelsUnder(window, feels);
    const float ppu = float(UIpixelsPerUnit(render.get()));

    int labels = 0;
    for (UI_Feel *f : feels)
        if (textOf(f) == "Status:") {
            labels++;
            float w = 0, h = 0;
            f->getLook()->getPreferredSize(render.get(), &w, &h);
            EXPECT_GE(f->getWidth() + 1, int(w * ppu)) << "the label is cut";
        }
    EXPECT_EQ(labels, 1);

    // The slider fields L and R against the widest row beside them (the
    // mode strip's row, the status row) in their column.
    // (While tied both drive output.left.)
    const UI_Value *left = panel->getValueSymbol("output.left", 0);
    const UI_Value *right = panel->getValueSymbol("output.right", 0);
    std::vector<SI_Slider *> sliders;
    for (UI_Feel *f : feels)
        if (auto *s = dynamic_cast<SI_Slider *>(f))
            for (int i = 0; i < s->getChildCount(); i++)
                if (s->getChild(i)->getValue() == left || s->getChild(i)->getValue() == right) {
                    sliders.push_back(s);
                    break;
                }
    ASSERT_EQ(sliders.size(), 2u);
    for (SI_Slider *s : sliders) {
        UI_Feel *column = s->getParentFeel();
        ASSERT_NE(column, nullptr);
        int widest = 0;
        for (int i = 0; i < column->getChildCount(); i++)
            if (column->getChild(i) != s)
                widest = std::max(widest, column->getChild(i)->getWidth());
        EXPECT_GE(s->getWidth() + 2, widest) << "a gain slider field is " << s->getWidth()
                                             << " px wide beside rows of " << widest;
    }
}

// The two menu buttons show the chosen network and node, not fixed
// labels (and the labels of the song and scrub options show whole): the synth's start script names /ch/tone and its wave CHOP
// wave1. With no node to show (none left after the chosen one is
// deleted, or no synth at all) the node button shows the node menu's
// initial name "Audio CHOP".
TEST_F(RUROD_AudioPanelScreenTest, MenuButtonsShowTheChosenNetworkAndNode)
{
    kvtest::FileSound sound;
    AP_Members members;
    std::string why, bytes;
    const std::string synth = work.file("tone.kvs");
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/synths/tone", members, why))
        << why;
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, synth + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(synth, bytes));
    start({"kelvoplayer", synth});
    RUROD_AudioPanel *panel = RURODgetAudioPanel();
    ASSERT_NE(panel, nullptr);
    player->keyCommand(AP_KEY_ALT + 'i', 0);
    pump(4);
    auto *window = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("audio.gad"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isOpen());
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd, nullptr);
    auto status = [&]() {
        const UI_Value *v = panel->getValueSymbol("audio.status", 0);
        return std::string(v && v->getString() ? v->getString() : "");
    };

    EXPECT_EQ(buttonText(panel, window, "mode.netmenu"), "tone");
    EXPECT_EQ(buttonText(panel, window, "mode.nodemenu"), "wave1");
    EXPECT_EQ(status(), "Time Line: CHOP loaded successfully.");

    // The options of the song and CHOP modes show their labels whole.
    const float ppu = float(UIpixelsPerUnit(render.get()));
    struct Page {
        int mode;
        std::vector<std::string> labels;
    } pages[] = {{1, {"Path", "...", "History"}}, {2, {"Sustain", "Rate", "Delay"}}};
    for (const Page &page : pages) {
        UI_Value *mode = panel->getValueSymbol("audio.mode", 0);
        ASSERT_NE(mode, nullptr);
        mode->setValue(page.mode);
        mode->changed(nullptr, 1);
        pump(4);
        std::vector<UI_Feel *> feels;
        feelsUnder(window, feels);
        for (const std::string &label : page.labels) {
            SCOPED_TRACE(label);
            int found = 0;
            for (UI_Feel *f : feels)
                if (textOf(f) == label) {
                    found++;
                    float w = 0, h = 0;
                    f->getLook()->getPreferredSize(render.get(), &w, &h);
                    EXPECT_GE(f->getWidth() + 1, int(w * ppu)) << "the label is cut";
                }
            EXPECT_EQ(found, 1);
        }
    }

    // A second network and node chosen by the command, then the node
    // chosen deleted.
    struct Step {
        const char *line, *net, *node, *status;
    } steps[] = {
        {"opcf /ch; opadd ch other; opcf /ch/other; opadd wave hum; opcf /", "tone", "wave1",
         "Time Line: CHOP loaded successfully."},
        {"audiopanel -n n other; audiopanel -n o hum", "other", "hum", "Time Line: CHOP loaded successfully."},
        {"oprm /ch/other/hum", "other", "Audio CHOP", "CHOP deleted."},
    };
    for (const Step &c : steps) {
        SCOPED_TRACE(c.line);
        cmd->execute(c.line);
        pump(4);
        EXPECT_EQ(buttonText(panel, window, "mode.netmenu"), c.net);
        EXPECT_EQ(buttonText(panel, window, "mode.nodemenu"), c.node);
        EXPECT_EQ(status(), c.status);
    }
}
