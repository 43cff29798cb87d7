// Composite gadgets own their parts: before a part is deleted it leaves
// whatever feel holds it, so that no parent keeps pointing at it.
#pragma once

#include "ui/UI_Feel.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_MenuButton.h"

#include <memory>

inline void SIdetachPart(UI_Feel *part)
{
    if (part)
        if (UI_Feel *holder = part->getParentFeel())
            holder->removeChild(part);
}

// Sets a part's size so that its parent's layout takes it as the part's
// natural size; a part with parts of its own lays them out again at it.
inline void SIsizePart(UI_Feel *part, float width, float height)
{
    if (!part)
        return;
    part->setSize(width, height);
    part->flags().set(UI_FEEL_NATURAL_VALID, 0);
    if (part->getChildCount() > 0)
        part->flags().set(UI_FEEL_LAYOUT_VALID, 0);
}

// Whether a gadget with a size rule of its own must fit itself before its
// layout: the layout is stale and its width or height is unset. The
// toolkit's layout grows an unset size from the parts' natural sizes
// before it asks the gadget's defaultSize, so a rule left to it never ran.
inline bool SIsizeUnset(const UI_Feel *feel)
{
    return !feel->flags().isSet(UI_FEEL_LAYOUT_VALID) &&
           (!(feel->getUnitWidth() > 0) || !(feel->getUnitHeight() > 0));
}

// A part's natural size: its size when laid out from nothing.
inline void SInaturalSize(RE_OGLRender *r, UI_Feel *part, float *width,
                          float *height)
{
    const float w = part->getUnitWidth(), h = part->getUnitHeight();
    part->setSize(0, 0);
    part->defaultSize(r);
    *width = part->getUnitWidth();
    *height = part->getUnitHeight();
    part->setSize(w, h);
}

// A pop-up menu button shared by every gadget of a kind: made on first use,
// placed at the pointer; its menu lists the entries of the menu value it
// is bound to.
inline UI_MenuButton *SIsharedMenuButton(std::unique_ptr<UI_MenuButton> &slot)
{
    if (!slot)
    {
        auto *b = new SI_MenuButton();
        // The built menu follows the menu value it is bound to.
        b->setTrackValue(1);
        slot.reset(b);
        slot->setPlacement(UI_MENU_CURSOR);
    }
    return slot.get();
}

// Ends a shared part: it leaves its holder first.
template <typename T> void SIresetSharedPart(std::unique_ptr<T> &slot)
{
    SIdetachPart(slot.get());
    slot.reset();
}

// Puts the shared menu button over owner, showing menu; the caller then
// starts its press.
inline void SIattachMenuButton(UI_Feel *owner, UI_MenuButton *b, UI_Value *menu)
{
    SIdetachPart(b);
    b->setPosition(0, 0);
    b->setSize(owner->getUnitWidth(), owner->getUnitHeight());
    b->setValue(menu);
}

// Takes the shared menu button back from owner, if owner still holds it.
inline void SIreleaseMenuButton(UI_Feel *owner, UI_MenuButton *b)
{
    if (b->getParentFeel() != owner)
        return;
    b->doClose();
    b->setValue(nullptr);
    owner->removeChild(b);
}
