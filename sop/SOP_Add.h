// The add operator: up to six placed points, and polygons through existing
// points given by point-number patterns or by point groups.
#pragma once

#include <vector>

#include "math/UT_BoundingBox.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"

class GB_Group;
class PRM_Template;

// Local variables of the add operator.
enum SOP_AddVariable {
    SOP_ADD_PT0 = 0, // ... SOP_ADD_PT0 + 5: the added points' numbers
    SOP_ADD_N = 6,
    SOP_ADD_CEX = 7,
    SOP_ADD_CEY = 8,
    SOP_ADD_CEZ = 9,
    SOP_ADD_XMIN = 10,
    SOP_ADD_XMAX = 11,
    SOP_ADD_YMIN = 12,
    SOP_ADD_YMAX = 13,
    SOP_ADD_ZMIN = 14,
    SOP_ADD_ZMAX = 15,
    SOP_ADD_SIZEX = 16,
    SOP_ADD_SIZEY = 17,
    SOP_ADD_SIZEZ = 18
};

// The polygon modes of the "add" menu in group mode.
enum SOP_AddGroupMode { SOP_ADD_ALL = 0, SOP_ADD_GROUPS = 1, SOP_ADD_SKIP = 2, SOP_ADD_EACH = 3 };

class SOP_Add : public SOP_Node {
public:
    // Every add node evaluates its parameters through one index cache,
    // made by the first node constructed.
    SOP_Add(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Add() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;

    static const int MAX_POINTS = 6;
    // Words of one pattern taken at most; a longer pattern gives an empty
    // polygon.
    static const int MAX_WORDS = 511;
    // The most vertices the patterns of one cook may walk: complemented
    // ranges over a large input must not make polygons beyond memory.
    static const long MAX_PATTERN_VERTICES = 1L << 22;

    // Walks one pattern word over count points, appending the numbers it
    // selects, in order and with repeats, to out (which it does not clear).
    // 1 when walked; 0 when the word is rejected (nothing appended then);
    // -1 when out would grow past limit numbers (the walk stops there).
    static int walkWord(const char *word, int count, std::vector<int> &out, size_t limit);

private:
    // One polygon from a pattern string; 0 when a word was rejected (the
    // later patterns are not built then).
    int buildPatternPolygon(const char *pattern, int closed);
    void buildGroupPolygon(GB_Group *group, void *closed);
    const UT_BoundingBox *inputBox();

    int myPointNumbers[MAX_POINTS] = {-1, -1, -1, -1, -1, -1};
    UT_BoundingBox myBox;
    bool myBoxComputed = false;
    const GU_Detail *myInputGeo = nullptr;
    long myPatternVertices = 0;
    std::vector<int> myWalk; // scratch of one pattern polygon's walk
};

PRM_Template *SOPgetAddTemplates();
const OP_LocalVariable *SOPgetAddVariables();
