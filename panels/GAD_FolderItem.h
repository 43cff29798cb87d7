// The folder component: a selector (tabs, buttons or a menu) with one entry
// per folder over a switcher whose pages are the panels of the folder
// operator's inputs, one shown at a time. The selected folder is the
// operator's gadget value 0.
#pragma once

#include "panels/GAD_Item.h"

#include <string>
#include <vector>

#include "ui/UI_Vector.h"

class GAD_Panel;

// The folder menu: one entry per folder name, "Invalid Index" outside
// them. (A name may hold spaces: "Folder 2" stays one entry.)
class GAD_FolderMenuValue : public UI_MenuValue
{
public:
    explicit GAD_FolderMenuValue(std::vector<std::string> names)
        : myNames(std::move(names))
    {
    }
    int getEntryCount() const override { return int(myNames.size()); }
    const char *getEntryLabel(int i) const override
    {
        return i >= 0 && i < getEntryCount() ? myNames[size_t(i)].c_str()
                                             : "Invalid Index";
    }

private:
    std::vector<std::string> myNames;
};
class GAD_Switcher;

class GAD_FolderItem : public GAD_Item
{
public:
    // Folder names beyond this many come from nowhere: a synth's inputs
    // cannot make the menu unbounded.
    static constexpr int MAX_FOLDERS = 256;

    const char *className() const override { return "GAD_FolderItem"; }
    // Builds the selector and the switcher into parent; answers the
    // switcher, which receives the input panels as its pages.
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);

    // The folder names of node's inputs: one per input that describes a
    // panel (inputs that do not are searched for panels below them, depth
    // first), named by the pattern's names in order, then "Folder k".
    static void collectFolders(OP_Node *node, std::vector<std::string> &names,
                               const std::vector<std::string> &patternNames,
                               float time);

    GAD_Switcher *getSwitcher() const { return mySwitcher; }
    UI_Feel *getSelector() const { return mySelector; }

private:
    GAD_Switcher *mySwitcher = nullptr;
    UI_Feel *mySelector = nullptr;
};
