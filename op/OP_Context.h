// A cook request: the time and, for image requests, resolution and filter;
// and what the cook evaluates for: the node being cooked, its channels, the
// caller's data access, the interrupt it polls and the frame budget it is
// charged to.
#pragma once

#include <cstdint>
#include <cstdio>

#include "expr/EXPR.h"
#include "io/VFS_Open.h"

class CH_Collection;
class OP_Node;
class UT_FrameBudget;
class UT_Interrupt;

enum {
    OP_CONTEXT_OVERRIDE = 0x1,
    OP_CONTEXT_TIMEDEP = 0x4,
    OP_CONTEXT_RENDERING = 0x8,
    OP_CONTEXT_IMAGE = 0x10,
    OP_CONTEXT_MATERIAL = 0x20
};

// The kind of data a node's family cooks and caches (OP_Node::getDataKind);
// a cook request carries the kind of the node it is made for as its type.
enum OP_DataKind {
    OP_DATA_NONE = 0,      // networks and outputs: nothing cached
    OP_DATA_GEOMETRY = 1,  // surface operators: a GEO_Detail per context
    OP_DATA_IMAGE = 2,     // composite operators: images per resolution
    OP_DATA_OBJECT = 3,    // objects and the networks of other families
    OP_DATA_CLIP = 5       // channel operators: a clip
};
static_assert(OP_DATA_NONE == 0 && OP_DATA_GEOMETRY == 1 &&
                  OP_DATA_IMAGE == 2 && OP_DATA_OBJECT == 3 &&
                  OP_DATA_CLIP == 5,
              "data kinds keep the values cook requests carry");

class OP_Context {
public:
    OP_Context();
    explicit OP_Context(float t);
    // Copies every field except data and version, which become 0. The copy
    // keeps the global time the other request serves (its own time when
    // none was set), whatever time the copy is then moved to.
    OP_Context(const OP_Context &other);
    // Every field, data and version too; the global time as in a copy.
    OP_Context &operator=(const OP_Context &other);

    void copyDataFrom(const OP_Context &other);

    // The same request at another time: what a cook asks of its inputs at
    // times other than its own. Everything but the time (data and version
    // aside, as in a copy) comes from this request, so the nested cook polls
    // this interrupt, opens with this data access and is charged to this
    // budget.
    OP_Context at(float t) const
    {
        OP_Context c(*this);
        c.time = t;
        return c;
    }
    // The global time of the frame this request serves: what a channel
    // operator cooks at, whatever time it is asked at. Set where a
    // top-level request is made (the player's frame, a viewer's draw, a
    // thread's own request); unset, it is the request's own time. Every
    // request derived from this one (at(), fresh(), copies) keeps it, so a
    // cook never reads it from the project's channels.
    float globalTime() const { return myGlobalTimeSet ? myGlobalTime : time; }
    void setGlobalTime(float t)
    {
        myGlobalTime = t;
        myGlobalTimeSet = true;
    }
    // A request at time t with the default fields (no node, collection,
    // data, version or image fields) that keeps only what says who asks:
    // this request's interrupt, data access, budget and choice of
    // expression walk. What a cook uses for a query of its own, such as an
    // input's natural resolution, so the nested cook still polls this
    // interrupt, opens with this access and is charged to this budget.
    OP_Context fresh(float t) const
    {
        OP_Context c(t);
        c.setGlobalTime(globalTime());
        c.access = access;
        c.interrupt = interrupt;
        c.budget = budget;
        c.exprFastPath = exprFastPath;
        return c;
    }

    // Frames at the root's frames per second (24 without a root manager):
    // the float frame is rounded to five significant digits, the integer
    // frame to the nearest integer, halves up.
    int getFrame() const;
    float getFloatFrame() const;
    void setFrame(int f);
    void setFloatFrame(float f);

    // The data access the cook's reads open with: the caller's, else that
    // of the commands running.
    VFS_Access dataAccess() const;

    // The expression context of an evaluation for this request: its time,
    // data access, interrupt and choice of expression walk.
    EXPR_Context exprContext() const
    {
        EXPR_Context e(time);
        e.access = access;
        e.interrupt = interrupt;
        e.fastPath = exprFastPath;
        return e;
    }
    // Takes the data access, interrupt and choice of expression walk of
    // the evaluation that asks for this cook.
    void inheritCaller(const EXPR_Context &from)
    {
        access = from.access;
        interrupt = from.interrupt;
        exprFastPath = from.fastPath;
    }

    // The budget while the cook charged to it runs; null otherwise.
    UT_FrameBudget *cookingBudget() const;

    int matches(const OP_Context &other) const;
    void dump(FILE *fp) const;

    float time;
    int16_t xres, yres;
    int16_t filterX, filterY;
    int32_t filter;
    int32_t imageParm1;
    int32_t imageParm2;
    int16_t deep;
    int32_t type;  // an OP_DataKind
    void *data;
    int32_t version;
    uint32_t flags;

    // Set by the cook for the time of a node's cook (see OP_Node::cook):
    // the node and its channel collection; null outside a cook.
    OP_Node *node = nullptr;
    CH_Collection *collection = nullptr;
    // The caller's data access for the files the cook opens; null: the
    // access of the commands running.
    const VFS_Access *access = nullptr;
    // What the cook polls to stop early; the cook sets the process's when
    // null.
    UT_Interrupt *interrupt = nullptr;
    // The frame budget the cook's work is charged to: the player makes one
    // for its frames. Null: the cook takes the budget its interrupt
    // carries (that of the cook it runs inside, else the process's
    // frames'), and sets it here for its time.
    UT_FrameBudget *budget = nullptr;
    // Whether the cook's expressions run from their flat forms
    // (EXPR_Context::fastPath); off, they all run through the general
    // walk, for comparisons.
    bool exprFastPath = true;

private:
    float myGlobalTime = 0;
    bool myGlobalTimeSet = false;
};
