#include "si/SI_MemoryButtons.h"

#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_MemoryCollection.h"
#include "si/SI_Parts.h"
#include "si/SI_TextChoice.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Switcher.h"
#include "ui/UI_Text.h"
#include "util/UT_Color.h"
#include "util/UT_SymbolTable.h"

#include <algorithm>
#include <cstring>

const char *const SI_MEMORY_PREVIOUS = "0";
const char *const SI_MEMORY_SWAP = "__0_tmp__memory___";

namespace {

UI_EventMethod handler(void (SI_MemoryButtons::*m)(UI_Event *))
{
    return static_cast<UI_EventMethod>(m);
}

// The slot index of a one-character name "1" to "9", else -1.
int slotOf(const char *name)
{
    if (!name || name[0] < '1' || name[0] > '9' || name[1])
        return -1;
    return name[0] - '1';
}

int has(const SI_MemoryCollection *c, const char *name)
{
    void *v = nullptr;
    return c && c->findSymbol(name, v);
}

// The font of every label and of the name field.
const char *const theLabelFace = "Helvetica-Narrow";
const float theLabelPoints = 12.0f;

// Widths of the small buttons, in UI units.
const float theSlotWidth = 0.12f;
const float theWideButton = 0.15f;
// The small buttons' faces: grey labels with a bevel, 4 by 2 pixels of
// margin about their text.
const float theFaceGrey = 0.7f;

} // namespace

SI_MemoryButtons::SI_MemoryButtons(int tag, int withPrevious, float width,
                                   float height, int numSlots, int maxNames)
    : UI_Feel(nullptr, width, height, UI_LAYOUT_HORIZONTAL),
      myConfig(uint32_t(numSlots & SI_MEMORY_SLOTS_MASK) |
               (uint32_t(maxNames & SI_MEMORY_SLOTS_MASK)
                << SI_MEMORY_NAMES_SHIFT) |
               (withPrevious ? SI_MEMORY_WITH_PREVIOUS : 0u)),
      myTag(tag)
{
    mySlots.assign(size_t(getNumSlots()), nullptr);
}

SI_MemoryButtons::~SI_MemoryButtons()
{
    if (myCollection)
        myCollection->removeGadget(this);
    for (UI_Value *v : {&myName, &mySlot, &myStore, &myChoice, myPrevious.get()})
        if (v)
            v->removeInterest(this);
    // The parts go before the values they show; the container first leaves
    // this strip, then each part its holder.
    SIdetachPart(myContainer.get());
    myStoreButton.reset();
    mySlotStrip.reset();
    myPreviousButton.reset();
    myField.reset();
    myMenuButton.reset();
    mySwitcher.reset();
    myContainer.reset();
    setLook(nullptr);
}

UI_Look *SI_MemoryButtons::ownLook(UI_Look *look)
{
    if (UI_Look *own = SIlookToOwn(look))
        myLooks.emplace_back(own);
    return look;
}

void SI_MemoryButtons::destroy() { delete this; }

void SI_MemoryButtons::attach(SI_MemoryCollection *c, void *owner)
{
    if (myCollection)
        myCollection->removeGadget(this);
    myCollection = c;
    if (c)
        c->addGadget(this);
    myOwner = owner;
    refresh();
}

UI_Text *SI_MemoryButtons::makeFace(const char *text)
{
    UI_Text *face = new UI_Label(text, 0);
    face->setBackground(
        UT_Color(UT_Color::RGB, theFaceGrey, theFaceGrey, theFaceGrey));
    face->setBorderStyle(UI_BORDER_BEVEL);
    face->setPixelMargins(4, 2);
    myLooks.emplace_back(face);
    myFaces.push_back(face);
    return face;
}

SI_Button *SI_MemoryButtons::getSlotButton(int i) const
{
    return i >= 0 && i < int(mySlots.size()) ? mySlots[size_t(i)] : nullptr;
}

// Parts -----------------------------------------------------------------------------------

void SI_MemoryButtons::layout(RE_OGLRender *r)
{
    buildParts();
    setLabelFont(r);
    UI_Feel::layout(r);
}

void SI_MemoryButtons::setLabelFont(RE_OGLRender *r)
{
    if (myFontSet || !r || !myContainer)
        return;
    RE_OGLFont *font = r->findFont(theLabelFace, theLabelPoints);
    if (!font)
        return;
    myFontSet = true;
    // The small buttons' faces and the menu's face are this strip's own.
    for (UI_Text *face : myFaces)
        face->setFont(font);
    if (UI_Look *look = myMenuButton->getLook())
        if (!SIisSharedLook(look))
            look->setFont(font);
    myField->getField()->setFont(font);
}

void SI_MemoryButtons::defaultSize(RE_OGLRender *r)
{
    buildParts();
    setLabelFont(r);
    UI_Feel::defaultSize(r);
}

void SI_MemoryButtons::buildParts()
{
    if (myContainer)
        return;
    setLook(ownLook(SIgetLook(SI_LOOK_BACKGROUND, nullptr)));
    const int withPrevious = (myConfig & SI_MEMORY_WITH_PREVIOUS) != 0;
    myName.addInterest(this, handler(&SI_MemoryButtons::nameChanged));
    myChoice.addInterest(this, handler(&SI_MemoryButtons::choiceChanged));
    mySlot.addInterest(this, handler(&SI_MemoryButtons::slotChanged));
    myStore.addInterest(this, handler(&SI_MemoryButtons::storeChanged));
    if (withPrevious) {
        myPrevious.reset(new UI_Value(0));
        myPrevious->addInterest(this,
                                handler(&SI_MemoryButtons::previousChanged));
    }

    myContainer.reset(new UI_Feel(nullptr, -1, -1,
                                  UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER));

    // Page 0 the name menu, page 1 the name field, by the store value.
    mySwitcher.reset(new UI_Switcher(nullptr, -1, -1));
    mySwitcher->setLayoutType(UI_LAYOUT_UNIFORM);
    // The name menu: a menu of texts whose face shows the chosen name,
    // holding at most maxNames names.
    myMenuButton.reset(new SI_TextChoice(nullptr, nullptr));
    myMenuButton->setLook(ownLook(SIgetLook(51, nullptr)));
    myMenuButton->setSize(1.0f, -1);
    myMenuButton->setMaxEntries(getMaxNames());
    myMenuButton->setValue(&myChoice);
    myField.reset(new SI_InputField(nullptr, 1.0f, -1, 0));
    myField->setMargins(0, 0);
    myField->getField()->setFieldType(UI_INPUT_TEXT);
    myField->getField()->setIdentifierMap();
    myField->setValue(&myName);
    mySwitcher->appendChild(myMenuButton.get());
    mySwitcher->appendChild(myField.get());
    mySwitcher->setValue(&myStore);

    if (withPrevious) {
        myPreviousButton.reset(new SI_Button(makeFace("P"), nullptr,
                                             UI_BUTTON_PUSH,
                                             SI_LOOK_BUTTON_LABEL,
                                             theWideButton, -1.0f));
        myPreviousButton->setValue(myPrevious.get());
        myPreviousButton->enable(0);
    }

    // Each slot sends its own index, so that pressing the same slot again
    // recalls again (a radio strip would swallow the repeated press).
    mySlotStrip.reset(new SI_ButtonStrip(UI_STRIP_PLAIN, UI_LAYOUT_HORIZONTAL));
    mySlotStrip->setLook(nullptr);
    mySlotStrip->setMargins(0, 0);
    for (int i = 0; i < getNumSlots(); i++) {
        const char label[2] = {char('1' + i), 0};
        SI_Button *b = mySlotStrip->addButton(makeFace(label), nullptr,
                                              theSlotWidth, -1.0f,
                                              UI_BUTTON_PUSH, &mySlot,
                                              SI_LOOK_BUTTON_LABEL);
        b->setAssignedValue(new UI_Value(i));
        b->enable(0);
        mySlots[size_t(i)] = b;
    }

    myStoreButton.reset(new SI_Button(makeFace("M"), nullptr, UI_BUTTON_TOGGLE,
                                      SI_LOOK_BUTTON_LABEL, theWideButton,
                                      -1.0f));
    myStoreButton->setValue(&myStore);

    myContainer->appendChild(mySwitcher.get());
    if (myPreviousButton)
        myContainer->appendChild(myPreviousButton.get());
    myContainer->appendChild(mySlotStrip.get());
    myContainer->appendChild(myStoreButton.get());
    appendChild(myContainer.get());
    refresh();
}

// The values' handlers ------------------------------------------------------------------

// An empty name names no memory: a cleared field or an emptied menu stores
// and recalls nothing (recalling it would overwrite the previous memory "0").
void SI_MemoryButtons::nameChanged(UI_Event *)
{
    myConfig |= SI_MEMORY_FIELD_USED;
    const std::string name = myName.getString() ? myName.getString() : "";
    if (!name.empty())
        useMemory(name.c_str(), 0);
    redrawIfOpen();
}

void SI_MemoryButtons::choiceChanged(UI_Event *)
{
    const std::string name = myChoice.getString() ? myChoice.getString() : "";
    if (!name.empty())
        useMemory(name.c_str(), 0);
    redrawIfOpen();
}

void SI_MemoryButtons::slotChanged(UI_Event *)
{
    const int i = mySlot.getInt();
    if (i >= 0 && i < getNumSlots() && i < 9) {
        const char name[2] = {char('1' + i), 0};
        useMemory(name, 0);
    }
    redrawIfOpen();
}

void SI_MemoryButtons::storeChanged(UI_Event *)
{
    enableSlotsForMode();
    redrawIfOpen();
}

void SI_MemoryButtons::previousChanged(UI_Event *)
{
    useMemory(SI_MEMORY_PREVIOUS, 0);
    redrawIfOpen();
}

void SI_MemoryButtons::enableSlotsForMode()
{
    const int storing = myStore.getInt() != 0;
    // The mask has a bit per slot only as far as its width: slots past it
    // (past "9" none names a memory) are never filled.
    for (int i = 0; i < int(mySlots.size()); i++)
        if (SI_Button *b = mySlots[size_t(i)])
            b->enable(storing || (i < 32 && (mySlotMask & (1u << i)) != 0));
}

void SI_MemoryButtons::redrawIfOpen()
{
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

// Storing and recalling -----------------------------------------------------------------

void SI_MemoryButtons::useMemory(const char *name, int fromShortcut)
{
    if (!name || !*name)
        return;
    // The name may be the text of a value this call changes.
    const std::string kept(name);
    name = kept.c_str();
    if (myStore.getInt() != 0) {
        const int slot = slotOf(name);
        if (slot >= 0 && slot < getNumSlots()) {
            mySlotMask |= 1u << slot;
            if (fromShortcut && mySlots[size_t(slot)])
                mySlots[size_t(slot)]->enable(1);
        }
        if (myMenuButton)
            myMenuButton->addEntry(name);
        myStore.setValue(0);
        // A memory key does not announce the change, but the switcher
        // still shows the page of the value: left on the name field, a
        // name typed there in recall mode would recall, not store.
        if (!fromShortcut)
            myStore.changed(this, 1);
        else if (mySwitcher)
            mySwitcher->valueChanged(1);
        if (myCollection) {
            myCollection->removeMemory(name, myOwner);
            myCollection->storeMemory(name, myOwner);
        }
        if (!fromShortcut)
            enableSlotsForMode();
    } else {
        if (!myCollection)
            return;
        if (myPrevious) {
            if (std::strcmp(name, SI_MEMORY_PREVIOUS) == 0) {
                swapPrevious();
                return;
            }
            myCollection->removeMemory(SI_MEMORY_PREVIOUS, myOwner);
            myCollection->storeMemory(SI_MEMORY_PREVIOUS, myOwner);
            if (myPreviousButton)
                myPreviousButton->enable(1);
        }
        myCollection->recallMemory(name, myOwner);
    }
    myChoice.setValue(name);
    myChoice.changed(this, 1);
    // Without a collection the strip keeps what it marked.
    if (myCollection)
        myCollection->refreshGadgets();
    const char *typed = myName.getString();
    if (!typed || std::strcmp(typed, name) != 0) {
        myName.setValue(name);
        myName.changed(this, 1);
    }
    if (UI_Value *bound = getValue())
        bound->changed(this, 1);
}

void SI_MemoryButtons::swapPrevious()
{
    SI_MemoryCollection *c = myCollection;
    c->storeMemory(SI_MEMORY_SWAP, myOwner);
    c->recallMemory(SI_MEMORY_PREVIOUS, myOwner);
    UT_SymbolEntry *now = nullptr, *before = nullptr;
    if (has(c, SI_MEMORY_SWAP) && has(c, SI_MEMORY_PREVIOUS)) {
        now = c->getSymbolEntry(SI_MEMORY_SWAP);
        before = c->getSymbolEntry(SI_MEMORY_PREVIOUS);
    }
    // "0" now holds the state that was current; the swap name goes with
    // the record "0" held, which has just been applied.
    if (now && before)
        std::swap(now->value, before->value);
    c->removeMemory(SI_MEMORY_SWAP, myOwner);
}

void SI_MemoryButtons::select(const char *name, short store)
{
    if (!myContainer || !name)
        return;
    const int slot = slotOf(name);
    if (!store && slot >= 0 &&
        !(slot < 32 && (mySlotMask & (1u << slot)) != 0))
        return;
    if (store)
        myStore.setValue(1);
    useMemory(name, 1);
    redrawIfOpen();
}

// Showing the collection ----------------------------------------------------------------

void SI_MemoryButtons::refresh()
{
    if (!myContainer)
        return;
    mySlotMask = 0;
    for (int i = 0; i < int(mySlots.size()); i++) {
        const char name[2] = {char('1' + i), 0};
        const int filled = i < 9 && has(myCollection, name);
        if (filled)
            mySlotMask |= 1u << i;
        // A strip refreshed while it is in store mode (another strip on the
        // same collection stored) keeps every slot open for storing.
        if (mySlots[size_t(i)])
            mySlots[size_t(i)]->enable(filled || myStore.getInt() != 0);
    }
    if (myPreviousButton)
        myPreviousButton->enable(has(myCollection, SI_MEMORY_PREVIOUS));
    // The menu lists the collection's names in its table's order, "0"
    // left out (the swap name never stays in a collection).
    for (int i = myMenuButton->getEntryCount() - 1; i >= 0; i--)
        myMenuButton->removeEntry(i);
    if (myCollection)
        myCollection->traverse(
            [](UT_SymbolEntry *, const char *key, void *data) {
                if (std::strcmp(key, SI_MEMORY_PREVIOUS) != 0)
                    static_cast<SI_TextChoice *>(data)->addEntry(key);
                return 1;
            },
            myMenuButton.get());
    myMenuButton->relayout();
    redrawIfOpen();
}

UI_InputField *SI_MemoryButtons::getNameField() const
{
    return myField ? myField->getField() : nullptr;
}

std::vector<std::string> SI_MemoryButtons::getMenuNames() const
{
    std::vector<std::string> names;
    for (int i = 0; myMenuButton && i < myMenuButton->getEntryCount(); i++)
        if (const char *t = myMenuButton->getEntryText(i))
            names.emplace_back(t);
    return names;
}
