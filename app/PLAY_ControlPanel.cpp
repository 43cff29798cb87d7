#include "app/PLAY_ControlPanel.h"

#include "panels/GAD_Panel.h"
#include "ui/UI_Feel.h"

namespace {

// The area the player gives the panel: it fills the 3D area, and every
// layout of it (the window was sized or laid out again) scales the
// panel's own area to it.
class PLAY_PanelArea : public UI_Feel
{
public:
    explicit PLAY_PanelArea(GAD_Panel &panel) : myPanel(panel)
    {
        setStretch(1, 1);
        // The panel is scaled to the area, never the area grown to the
        // panel: the panel's size from the last fit must not hold the
        // window at that size when the window is made smaller.
        setLayoutType(UI_LAYOUT_FREE);
    }
    // Alone (measured for its natural size) the area asks for one pixel:
    // the window's layout gives it the room there is.
    void defaultSize(RE_OGLRender *r) override
    {
        if (getUnitWidth() > 0 && getUnitHeight() > 0)
            return;
        const float pixel = 1.0f / float(UIpixelsPerUnit(r));
        setSize(getUnitWidth() > 0 ? getUnitWidth() : pixel,
                getUnitHeight() > 0 ? getUnitHeight() : pixel);
    }
    void layout(RE_OGLRender *r) override
    {
        UI_Feel::layout(r);
        // Before the area has a size the scale would be zero.
        if (getUnitWidth() > 0 && getUnitHeight() > 0 && myPanel.getRootOp())
            myPanel.fitToHost();
    }

private:
    GAD_Panel &myPanel;
};

class PLAY_ControlPanel : public PLAY_PanelHost
{
public:
    explicit PLAY_ControlPanel(int kind)
        : myPanel(new GAD_Panel(kind == GAD_PANEL_FULLSCREEN
                                    ? GAD_PANEL_FULLSCREEN
                                    : GAD_PANEL_HOSTED))
    {
        if (myPanel->getKind() == GAD_PANEL_HOSTED)
        {
            myArea.reset(new PLAY_PanelArea(*myPanel));
            myArea->appendChild(myPanel->getGadget());
        }
    }
    UI_Feel *getGadget() override
    {
        return myArea ? myArea.get() : myPanel->getGadget();
    }
    void setPanelOp(OP_Node *node) override
    {
        myPanel->setPanelOp(node);
        if (!node)
            myPanel->setOpen(0, -1, -1);
    }
    void valueHint(float value) override { myPanel->valueHint(value); }
    void closeAll() override
    {
        myPanel->setOpen(0, -1, -1);
        GAD_PanelList::getInstance()->closeAll();
    }

private:
    // The panel goes first: it takes its area out of the host as it goes.
    std::unique_ptr<PLAY_PanelArea> myArea;
    std::unique_ptr<GAD_Panel> myPanel;
};

} // namespace

std::unique_ptr<PLAY_PanelHost> PLAYmakeControlPanel(int kind)
{
    return std::make_unique<PLAY_ControlPanel>(kind);
}
