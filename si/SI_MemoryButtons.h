// A strip for storing and recalling named memories of some state: slot
// buttons "1" to "N", a menu of the stored names, a field for typing a new
// name, a store toggle "M" and, optionally, a previous button "P" that
// swaps the current state with the one before the last recall. What a
// memory holds belongs to the collection the strip is attached to: the
// strip only names memories and asks the collection to store, recall or
// remove them for an owner. Several strips may show one collection; they
// are refreshed together.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class UI_Look;
class UI_Text;

class SI_Button;
class SI_ButtonStrip;
class SI_InputField;
class SI_MemoryCollection;
class SI_TextChoice;
class UI_InputField;
class UI_Switcher;

// Bits of the packed configuration word.
enum SI_MemoryConfig : uint32_t {
    SI_MEMORY_SLOTS_MASK = 0x3F,        // bits 0-5: number of slots
    SI_MEMORY_NAMES_SHIFT = 6,          // bits 6-11: names kept in the menu
    SI_MEMORY_WITH_PREVIOUS = 0x1000,   // the previous button exists
    SI_MEMORY_FIELD_USED = 0x2000       // a name was typed in the field
};
static_assert(SI_MEMORY_WITH_PREVIOUS == (1u << 12) &&
                  SI_MEMORY_FIELD_USED == (1u << 13),
              "memory strip configuration bits keep their values");

// The names the strip gives its memories.
extern const char *const SI_MEMORY_PREVIOUS;  // "0"
extern const char *const SI_MEMORY_SWAP;      // "__0_tmp__memory___"

class SI_MemoryButtons : public UI_Feel {
public:
    // numSlots and maxNames keep 6 bits each (0 to 63). The parts are made
    // at the first layout.
    SI_MemoryButtons(int tag, int withPrevious, float width, float height,
                     int numSlots, int maxNames);
    ~SI_MemoryButtons() override;

    const char *className() const override { return "SI_MemoryButtons"; }
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    // The parts are owned members: deleting the strip deletes them once.
    void destroy() override;
    bool takesChildren() const override { return false; }

    // Leaves the collection shown so far, shows c (may be null) for owner
    // and refreshes.
    void attach(SI_MemoryCollection *c, void *owner);
    SI_MemoryCollection *getCollection() const { return myCollection; }
    void *getOwner() const { return myOwner; }

    // The shortcut: store (or recall) a memory by name; a slot name that
    // holds nothing is not recalled. Only once the parts exist.
    void select(const char *name, short store);
    // The slot mask, the previous button and the name menu follow the
    // collection. Only once the parts exist.
    void refresh();
    // Stores (store value set) or recalls a named memory.
    void useMemory(const char *name, int fromShortcut);

    // Makes the parts now (they are otherwise made at the first layout).
    void buildParts();
    int hasParts() const { return myContainer != nullptr; }

    int getTag() const { return myTag; }
    int getNumSlots() const { return int(myConfig & SI_MEMORY_SLOTS_MASK); }
    int getMaxNames() const
    {
        return int((myConfig >> SI_MEMORY_NAMES_SHIFT) & SI_MEMORY_SLOTS_MASK);
    }
    uint32_t getConfig() const { return myConfig; }
    uint32_t getSlotMask() const { return mySlotMask; }

    // The strip's own values and parts, for its owner and its tests.
    UI_Value &nameValue() { return myName; }
    UI_Value &slotValue() { return mySlot; }
    UI_Value &storeValue() { return myStore; }
    UI_Value &choiceValue() { return myChoice; }
    UI_Value *previousValue() { return myPrevious.get(); }
    SI_Button *getSlotButton(int i) const;
    SI_Button *getPreviousButton() const { return myPreviousButton.get(); }
    SI_Button *getStoreButton() const { return myStoreButton.get(); }
    // The inner field of the name field (null before the parts).
    UI_InputField *getNameField() const;
    SI_TextChoice *getNameMenu() const { return myMenuButton.get(); }
    // The names the menu lists, oldest first.
    std::vector<std::string> getMenuNames() const;

private:
    void nameChanged(UI_Event *event);
    void choiceChanged(UI_Event *event);
    void slotChanged(UI_Event *event);
    void storeChanged(UI_Event *event);
    void previousChanged(UI_Event *event);
    void enableSlotsForMode();
    void swapPrevious();
    // The labels and the name field take their font once a renderer lays
    // them out.
    void setLabelFont(RE_OGLRender *r);
    void redrawIfOpen();
    // The look, kept by this strip unless the factory shares it.
    UI_Look *ownLook(UI_Look *look);
    // The face of a small button: its text on a grey bevelled label, drawn
    // over the button's empty label.
    UI_Text *makeFace(const char *text);

    // The strip's own looks outlive every part that draws with them.
    std::vector<std::unique_ptr<UI_Look>> myLooks;
    // The faces of "P", the slots and "M" (among myLooks).
    std::vector<UI_Text *> myFaces;
    uint32_t myConfig;
    uint32_t mySlotMask = 0;
    bool myFontSet = false;
    int myTag;
    SI_MemoryCollection *myCollection = nullptr;
    void *myOwner = nullptr;

    UI_Value myName{""};
    UI_Value mySlot{0};
    UI_Value myStore{0};
    UI_Value myChoice{""};
    std::unique_ptr<UI_Value> myPrevious;

    std::vector<SI_Button *> mySlots; // owned by the slot strip
    // Parts, in the order they go (later members are deleted first).
    std::unique_ptr<UI_Feel> myContainer;
    std::unique_ptr<UI_Switcher> mySwitcher;
    std::unique_ptr<SI_TextChoice> myMenuButton;
    std::unique_ptr<SI_InputField> myField;
    std::unique_ptr<SI_Button> myPreviousButton;
    std::unique_ptr<SI_ButtonStrip> mySlotStrip;
    std::unique_ptr<SI_Button> myStoreButton;
};
