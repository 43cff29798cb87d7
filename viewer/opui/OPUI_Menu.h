// A menu value whose items are operator nodes. It follows one node, the
// parent, and lists the children it keeps records for, optionally after a
// "none" item and one item per input of the parent ("Parent Input #n").
// It keeps itself up to date with the node events of the parent and of the
// listed children, sorts its items by name (digit runs by value) or by
// position in their network, and keeps the selection on the same item
// across changes. Object menus of panels and views derive from it and
// choose which children it keeps.
#pragma once

#include "ui/UI_Vector.h"
#include "util/UT_String.h"
#include "viewer/OH_OpHandler.h"

#include <cstdint>
#include <string>

class OP_Input;
class OP_Node;

// The menu's own state bits.
enum OPUI_MenuFlag : uint32_t
{
    OPUI_MENU_REBUILD = 0x1,       // the item order must be rebuilt
    OPUI_MENU_WITH_DATA = 0x2,     // keep only children with data
    OPUI_MENU_INPUTS = 0x4,        // one item per input before the children
    OPUI_MENU_ALL_CHILDREN = 0x8,  // list every kept child, listed or not
    OPUI_MENU_NAMES = 0x10,        // show names (otherwise paths)
    OPUI_MENU_CLOSING = 0x20,      // being destroyed: no rebuild any more
    OPUI_MENU_RESELECT = 0x40      // select the remembered text after a rebuild
};

class OPUI_Menu : public UI_MenuValue, public OH_OpHandler
{
public:
    // noneText (not owned, may be null): the text of a first "none" item.
    OPUI_Menu(OP_Node *parent, const char *noneText);
    ~OPUI_Menu() override;

    const char *className() const override { return "OPUI_Menu"; }

    // The number of items and the text of one ("" for none).
    int getEntryCount() const override;
    const char *getEntryLabel(int position) const override;

    // Positions of an input connection, a kept child, or an item text;
    // when not found: 0 with a none item, else -1.
    virtual int getInputPosition(const OP_Input *input);
    virtual int getNodePosition(const OP_Node *node);
    virtual int getNamePosition(const char *text);
    // The parent's index of the child at the position; -1 for the none
    // item, an input item, or no child there.
    virtual int getIndexInParent(int position);
    // Follows another parent.
    virtual void setParentOp(OP_Node *parent);
    virtual int getSelectedIndexInParent();
    virtual OP_Node *getSelectedChild();
    virtual OP_Input *getSelectedInput();
    // The record at a record position (not an item position).
    virtual OH_SubHandler *getRecord(int position, int *positionOut,
                                     int validate);
    virtual OH_SubHandler *getRecord(int position, int validate);
    virtual void rebuildIfNeeded();

    // A value whose integer chooses name order (non-zero) or position
    // order (zero); null: name order.
    void setSortValue(UI_Value *value);
    UI_Value *getSortValue() const { return mySortValue; }

    uint32_t getMenuFlags() const { return myMenuFlags; }
    void setMenuFlag(uint32_t flag, int on);
    const char *getNoneText() const { return myNoneText; }

    // The operator-handler side: the menu is always shown.
    int isVisible() override { return 1; }
    void refreshView() override { finishRefresh(); }
    void opEvent(OP_Node *node, int type, intptr_t data) override;
    void handlerOpEvent(OP_Node *node, int type, intptr_t data) override;

protected:
    // Whether a child passes the with-data filter: it answers its data
    // query with data that holds at least one element. The base asks for
    // the node's cooked data; families that count elements override it.
    virtual int hasData(OP_Node *child);

private:
    void sortChanged(UI_Event *event);
    void rememberSelection();
    int getTextPosition(const std::string &text);
    int inputCount() const;
    int noneCount() const { return myNoneText ? 1 : 0; }
    // The count of records shown (unlisted trailing records taken off
    // unless every child is shown).
    int shownRecords() const;
    int notFound() const { return myNoneText ? 0 : -1; }

    const char *myNoneText;
    uint32_t myMenuFlags;
    UI_Value *mySortValue;
    std::string myRemembered;
    mutable std::string myText;
};
