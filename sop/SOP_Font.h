// The font operator: lines of text as the outlines of a Type 1 font's
// glyphs, as Bezier curves and polygons, Beziers only or polygons only,
// with optional holes and texture coordinates.
#pragma once

#include <string>

#include "gu/gen/GU_Font.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Font : public SOP_Node {
public:
    SOP_Font(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Font() override;
    int cookGeometry(OP_Context &ctx) override;

    // Callback of "Start Font Manager": starts the font manager program
    // and waits until it has ended; returns 0.
    static int startFontManager(void *node, int index, float time);
    // The command line the callback runs.
    static const char *fontManagerCommand() { return "fontmgr -background -i"; }

    const GU_Font &font() const { return myFont; }
    const std::string &loadedFontName() const { return myFontName; }

private:
    GU_Font myFont;
    std::string myFontName;
};

PRM_Template *SOPgetFontTemplates();
