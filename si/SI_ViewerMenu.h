// The menu behind every choice of a viewer panel: the full paths of every
// node of the project that shows a view in a control panel, in tree order
// (a node before its children, children in network order). The list is
// made afresh whenever a menu asks how many entries it has, so it always
// follows the current synth; a label is valid until the next question.
#pragma once

#include "ui/UI_Vector.h"

#include <string>
#include <vector>

class OP_Node;

class SI_ViewerMenuValue : public UI_MenuValue
{
public:
    SI_ViewerMenuValue() = default;
    const char *className() const override { return "SI_ViewerMenuValue"; }

    // Rebuilds the list, then answers its length.
    int getEntryCount() const override;
    // Null for i < 0 or past the rebuilt list.
    const char *getEntryLabel(int i) const override;

    void rebuild() const;
    void clear() const { myPaths.clear(); }

private:
    void visit(OP_Node *node, int depth) const;

    mutable std::vector<std::string> myPaths;
};
