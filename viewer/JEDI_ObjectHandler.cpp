#include "viewer/JEDI_ObjectHandler.h"

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"
#include "render/RE_OGLRender.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_View.h"
#include "viewer/UI3D_Scene.h"

#include <algorithm>
#include <cstring>
#include <string>

const char *const JEDI_UNSET_LIGHTMASK = "_unitialized___lightmask";

int JEDImatchMask(const char *name, const char *mask)
{
    if (!name || !mask)
        return 0;
    const char *p = mask;
    std::string word;
    while (*p) {
        p += std::strspn(p, ", ");
        const size_t n = std::strcspn(p, ", ");
        if (n == 0)
            break;
        word.assign(p, n);
        // A synth's mask against a synth's names, while drawing: charged
        // to the draw's budget and bounded; a stopped match shows nothing
        // and says why.
        UT_FrameBudget *budget = UTcookingBudget(UTgetInterrupt());
        const int hit = UTbudgetedMultiMatch(name, word.c_str(), 1, nullptr, budget);
        if (hit < 0) {
            UTaddWarning("Common", UT_ERR_TEXT, UTbudgetedMatchRefusal(budget).c_str());
            return 0;
        }
        if (hit)
            return 1;
        p += n;
    }
    return 0;
}

int JEDI_ObjectDrawer::drawMode(int, JEDI_ObjectHandler *) { return 1; }

void JEDI_ObjectDrawer::pickCallback(RE_OGLRender *r, void *, void *, void *drawer)
{
    if (drawer)
        static_cast<JEDI_ObjectDrawer *>(drawer)->render(r, 1);
}

void JEDI_ObjectDrawer::render(RE_OGLRender *r, int pickPass)
{
    if (!r || !myOwner)
        return;
    for (int i = 0; i < myOwner->getActiveCount(); i++) {
        JEDI_ObjectHandler *record = myOwner->recordAt(i);
        UI3D_Detail *d = record ? record->detail() : nullptr;
        if (!d)
            continue;
        // The displayed state is the detail's visible bit (0x10), the one
        // its drawing reads to draw it at all.
        const int shown = record->isDisplayed() &&
                          (!record->isPicked() || !(myOptions & HIDE_PICKED));
        d->setDetailFlag(UI3D_DETAIL_VISIBLE, shown);
        const int mode = drawMode(pickPass, record);
        if (!mode || !d->getDetail())
            continue;
        // The look draws under its own transform and colour; in a pick
        // pass its hits are named by the record's index first.
        if (pickPass) {
            r->pushPickName(unsigned(i));
            d->drawPick(r, 0, 0, 0, 0, nullptr);
            r->popPickName();
        } else {
            if (mode > 1)
                r->pushLineWidth(float(mode));
            d->render(r, 0, 0, 0, 0, nullptr);
            if (mode > 1)
                r->popLineWidth();
        }
        afterDraw(r, pickPass, record);
    }
}

void JEDI_ObjectDrawer::takeCoordSpace()
{
    DM_Workbench *bench = myOwner ? myOwner->getWorkbench() : nullptr;
    if (!bench)
        return;
    // The plane's own grid and flags stay behind: only its frame is copied.
    myCoordSpace = static_cast<const UT_CoordSpace &>(*bench->getCurrentPlane());
}

int JEDI_ObjectDrawer::getPickedBounds(UT_BoundingBox &box) const
{
    int used = 0;
    for (int i = 0; myOwner && i < myOwner->getActiveCount(); i++) {
        JEDI_ObjectHandler *record = myOwner->recordAt(i);
        UI3D_Detail *d = record ? record->detail() : nullptr;
        UT_BoundingBox world;
        if (!d || !record->isPicked() || !d->getBounds(world))
            continue;
        if (used++ == 0)
            box = world;
        else
            box.enlargeBounds(world);
    }
    if (!used)
        box = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
    return used;
}

float JEDI_ObjectDrawer::getPickedRadius(const UT_Vector3 &centre) const
{
    float radius = 0;
    for (int i = 0; myOwner && i < myOwner->getActiveCount(); i++) {
        JEDI_ObjectHandler *record = myOwner->recordAt(i);
        UI3D_Detail *d = record ? record->detail() : nullptr;
        UT_BoundingBox local;
        if (!d || !record->isPicked() || !d->getDetail() || !d->getDetail()->getBBox(&local))
            continue;
        // The corners themselves are carried, not the box around them: a
        // turned box reaches no farther than its own corners.
        for (int corner = 0; corner < 8; corner++) {
            const UT_Vector3 p((corner & 1) ? local.xmax : local.xmin,
                               (corner & 2) ? local.ymax : local.ymin,
                               (corner & 4) ? local.zmax : local.zmin);
            radius = std::max(radius, float((p * d->getTransform() - centre).length()));
        }
    }
    return radius;
}
