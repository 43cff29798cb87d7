// A control panel of a transport above a segment list in a window on the
// project's Xvfb: XTest clicks on the mode strip and on the Play button
// change the segment state and "playbackControl", a click on a row picks
// its entry, and the strips and rows on the screen match
// tests/panels/transport_model.py, a model of the mode buttons' colours and
// the rows' entry colours in the rectangles the layout gave them.
#include "tests/panels/PanelScreenFixture.h"

#include "io/VFS_Install.h"
#include "panels/chop/CHOP_SegmentPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_SegmentList.h"
#include "panels/GAD_Transport.h"
#include "render/RE_OGLRender.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_MenuButton.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_Feel.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Split.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

using namespace paneltest;

namespace {

class GAD_TransportScreenTest : public PanelScreenFixture
{
protected:
    void SetUp() override
    {
        PanelScreenFixture::SetUp();
        GADtransportModeValue().setValue(0);
        GADtransportButtonValue().setValue(3);
    }
};

} // namespace

TEST_F(GAD_TransportScreenTest, ClicksDriveTheTransportAndTheListAsTheModelShows)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    TestPanel *root = make("root", 400, 260, 1);
    OP_Node *tr = net->createNode("transport", "tr");
    tr->setFloat("size", 380, 0, 0);
    tr->setFloat("size", 50, 1, 0);
    auto *seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "seg"));
    ASSERT_NE(seg, nullptr);
    seg->setFloat("size", 380, 0, 0);
    seg->setFloat("size", 180, 1, 0);
    // Placed by the container's layout, not at absolute offsets.
    tr->setInt("absoffset", 0, 0, 0);
    seg->setInt("absoffset", 0, 0, 0);
    root->setInput(0, tr);
    root->setInput(1, seg);
    const float colours[2][3] = {{0.8f, 0.2f, 0.2f}, {0.2f, 0.3f, 0.9f}};
    for (int i = 0; i < 2; i++) {
        CHOP_Segment *e = seg->getList().addEntry();
        e->name = i ? "verse" : "intro";
        e->inTime = e->homeTime = float(2 * i);
        e->length = 2;
        e->sequence = 1;
        e->color = UT_Color(UT_Color::RGB, colours[i][0], colours[i][1],
                            colours[i][2]);
    }
    GAD_Panel *p = GAD_PanelList::getInstance()->openPanel(root, GAD_PANEL_WINDOW);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getWindow(), nullptr);
    p->setOpen(1, 20, 20);
    run(600);
    UI_Window *w = p->getWindow();
    ASSERT_NE(w->getNativeWindow(), 0u);
    GAD_TransportItem *transport = nullptr;
    GAD_SegmentListItem *list = nullptr;
    for (int i = 0; i < p->getItemCount(); i++) {
        if (auto *t = dynamic_cast<GAD_TransportItem *>(p->getItem(i)))
            transport = t;
        if (auto *l = dynamic_cast<GAD_SegmentListItem *>(p->getItem(i)))
            list = l;
    }
    ASSERT_NE(transport, nullptr);
    ASSERT_NE(list, nullptr);
    UI_Feel *box = transport->getFeel();
    ASSERT_EQ(box->getChildCount(), 2);
    UI_Feel *modes = box->getChild(0);
    UI_Feel *buttons = box->getChild(1);
    ASSERT_EQ(modes->getChildCount(), 4);
    ASSERT_EQ(buttons->getChildCount(), 6);
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    const int H = w->getHeight();
    auto clickOn = [&](UI_Feel *f) {
        std::vector<int> r = rectInWindow(f, H);
        ASSERT_GT(r[2], 4);
        ASSERT_GT(r[3], 4);
        click(ox + r[0] + r[2] / 2, oy + r[1] + r[3] / 2);
    };

    // Record, then Play: the count-in starts and the transport plays.
    clickOn(modes->getChild(GAD_TRANSPORT_RECORD));
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_RECORD);
    EXPECT_EQ(CHOP_SegmentState::getInstance().getMode(), 2);
    clickOn(buttons->getChild(GAD_TRANSPORT_PLAY));
    EXPECT_EQ(GADtransportButtonValue().getInt(), GAD_TRANSPORT_PLAY);
    EXPECT_EQ(manager->findValue("playbackControl", 1)->getInt(), 2);
    EXPECT_EQ(transport->isCountingIn(), 1);
    // Picking "verse" makes it current and plays the segment.
    ASSERT_GE(list->getWidgetCount(), 10);
    clickOn(list->getWidget(5)); // row 1, the pick column
    EXPECT_EQ(seg->getList().getCurrent(), 1);
    EXPECT_EQ(CHOP_SegmentState::getInstance().getSegment(),
              seg->getList().getEntry(1));
    EXPECT_EQ(GADtransportModeValue().getInt(), GAD_TRANSPORT_SEGMENT);
    EXPECT_EQ(CHOP_SegmentState::getInstance().getMode(), 1);

    // The third button over a row opens the list's menu for its entry.
    {
        std::vector<int> r = rectInWindow(list->getWidget(5 * 0 + 2), H);
        SYSfakeMotion(d, ox + r[0] + r[2] / 2, oy + r[1] + r[3] / 2);
        run(60);
        SYSfakeButton(d, 3, 1);
        run(150);
        ASSERT_NE(list->getListFeel()->getMenuValue(), nullptr);
        EXPECT_EQ(list->getListFeel()->getMenuValue()->clickedEntry, 0);
        // It opens at the pointer: its left edge just right of it, its
        // rows spanning the pointer's height (screen rows from the top).
        SI_MenuButton *button = list->getListFeel()->getMenuButton();
        ASSERT_NE(button, nullptr);
        UI_Feel *menu = button->getOpenMenu();
        ASSERT_NE(menu, nullptr);
        const int px = ox + r[0] + r[2] / 2, py = oy + r[1] + r[3] / 2;
        int mx = 0, my = 0;
        menu->localToGlobal(&mx, &my, 1);
        const int top = UIscreenHeight(render.get()) - (my + menu->getHeight());
        EXPECT_GE(mx, px);
        EXPECT_LE(mx, px + 20);
        EXPECT_LE(top, py);
        EXPECT_GE(top + menu->getHeight(), py);
        // A release beside the menu takes it down without a choice.
        SYSfakeButton(d, 3, 0);
        run(150);
        EXPECT_EQ(button->getOpenMenu(), nullptr);
        EXPECT_EQ(seg->getList().getEntry(0)->preset, 0);

        // Dragged onto "Convert to Preset" and released there, it makes
        // the clicked entry a preset.
        SYSfakeButton(d, 3, 1);
        run(150);
        menu = button->getOpenMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_GT(menu->getChildCount(), int(GAD_SegmentMenuValue::TO_PRESET));
        UI_Feel *item = menu->getChild(GAD_SegmentMenuValue::TO_PRESET);
        int ix = 0, iy = 0;
        item->localToGlobal(&ix, &iy, 1);
        const int itemRow = UIscreenHeight(render.get()) - (iy + item->getHeight() / 2);
        SYSfakeMotion(d, ix + item->getWidth() / 2, itemRow);
        run(100);
        SYSfakeButton(d, 3, 0);
        run(150);
        EXPECT_EQ(button->getOpenMenu(), nullptr);
        EXPECT_EQ(seg->getList().getEntry(0)->preset, 1);
        seg->getList().getEntry(0)->preset = 0;
    }

    // The second button scrolls the list under the up-down cursor, which
    // goes with the release.
    {
        std::vector<int> r = rectInWindow(list->getWidget(1), H);
        SYSfakeMotion(d, ox + r[0] + r[2] / 2, oy + r[1] + r[3] / 2);
        run(60);
        const int depth = w->getCursorDepth();
        SYSfakeButton(d, 2, 1);
        run(150);
        ASSERT_EQ(w->getCursorDepth(), depth + 1);
        EXPECT_EQ(w->getCursorAt(depth + 1), UIfindCursor("arrowUpDown"));
        SYSfakeButton(d, 2, 0);
        run(150);
        EXPECT_EQ(w->getCursorDepth(), depth);
    }

    run(200);
    w->redrawNow();
    render->flush(1);
    SYSsyncDisplay(d);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), w->getWidth(), H,
                                   rgb));
    const std::string png = kvtest::buildDir() + "/transport_screen.png";
    ASSERT_TRUE(kvtest::writePng(png, w->getWidth(), H, rgb));
    std::ostringstream layout;
    for (int k = 0; k < 4; k++) {
        std::vector<int> r = rectInWindow(modes->getChild(k), H);
        layout << "mode " << k << " " << r[0] << " " << r[1] << " " << r[2]
               << " " << r[3] << " " << (k == GAD_TRANSPORT_SEGMENT) << "\n";
    }
    for (int i = 0; i < 2; i++) {
        std::vector<int> r = rectInWindow(list->getWidget(5 * i + 1), H);
        layout << "cell " << r[0] << " " << r[1] << " " << r[2] << " " << r[3]
               << " " << colours[i][0] << " " << colours[i][1] << " "
               << colours[i][2] << "\n";
    }
    const std::string txt = kvtest::buildDir() + "/transport_screen.txt";
    ASSERT_TRUE(kvtest::writeFile(txt, layout.str()));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + kvtest::sourceDir() +
                                     "/tests/panels/transport_model.py " + png +
                                     " " + txt + " 2>&1",
                                 &out),
              0)
        << out;
    GAD_PanelList::getInstance()->closeAll();
}

// A segment list in a host twice its natural size: its rows are built
// again by a menu action, and stay scaled with the panel. The rebuild
// once laid them out at the natural size alone, in the host's corner.
TEST_F(GAD_TransportScreenTest, RowsBuiltAgainKeepThePanelsScale)
{
    auto *seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "seg"));
    ASSERT_NE(seg, nullptr);
    seg->setFloat("size", 300, 0, 0);
    seg->setFloat("size", 150, 1, 0);
    for (const char *name : {"intro", "verse"}) {
        CHOP_Segment *e = seg->getList().addEntry();
        e->name = name;
        e->length = 2;
    }
    const float ppu = float(GADpixelsPerUnit());
    UI_Feel host(nullptr, 600 / ppu, 300 / ppu);
    std::unique_ptr<GAD_Panel> p = GAD_Panel::openInHost(seg, &host);
    ASSERT_NE(p, nullptr);
    GAD_SegmentListItem *list = nullptr;
    for (int i = 0; i < p->getItemCount(); i++)
        if (auto *l = dynamic_cast<GAD_SegmentListItem *>(p->getItem(i)))
            list = l;
    ASSERT_NE(list, nullptr);
    UI_Feel *feel = list->getListFeel();
    auto place = [](UI_Feel *f) {
        int x = 0, y = 0;
        f->localToGlobal(&x, &y, 0);
        return std::vector<int>{x, y, f->getWidth(), f->getHeight()};
    };
    const std::vector<int> listBefore = place(feel);
    ASSERT_GE(list->getWidgetCount(), 5);
    const std::vector<int> nameBefore = place(list->getWidget(1));
    EXPECT_GT(listBefore[2], 500); // scaled from 300 pixels
    for (int action : {int(GAD_SegmentMenuValue::DUPLICATE),
                       int(GAD_SegmentMenuValue::TOGGLE_LOOK),
                       int(GAD_SegmentMenuValue::TOGGLE_LOOK)}) {
        SCOPED_TRACE(action);
        list->doMenuAction(action, 0);
        EXPECT_EQ(place(feel), listBefore);
    }
    ASSERT_GE(list->getWidgetCount(), 5);
    EXPECT_EQ(place(list->getWidget(1)), nameBefore);
    p.reset();
}
