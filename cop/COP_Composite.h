// The nine compositing operators: each lays input 0 (A, the foreground)
// onto input 1 (B, the background) with one rule of the image library's
// compositing engine. B's image becomes the output; A is placed at the
// offset the two-input base computes.
#pragma once

#include "cop/COP_Binary.h"
#include "img/IMG_Raster.h"

// One rule, one type: the rule code is all that differs between them.
template <int Rule>
class COP_CompositeRule : public COP_Binary {
public:
    using COP_Binary::COP_Binary;
    static constexpr int theRule = Rule;

    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &ctx) override
    {
        b->setOperation(Rule);
        IMG_CompositeParams params;
        params.interrupt = ctx.interrupt;
        b->composite(a, x, y, params);
    }
};

#define COP_COMPOSITE_TYPE(NAME, RULE)                                        \
    class NAME : public COP_CompositeRule<RULE> {                             \
    public:                                                                   \
        using COP_CompositeRule<RULE>::COP_CompositeRule;                     \
        static OP_Node *construct(OP_Network *net, const char *name,          \
                                  OP_OperatorType *type)                      \
        {                                                                     \
            return new NAME(net, name, type);                                 \
        }                                                                     \
    }

COP_COMPOSITE_TYPE(COP_Over, IMG_COMP_OVER);
COP_COMPOSITE_TYPE(COP_Under, IMG_COMP_UNDER);
COP_COMPOSITE_TYPE(COP_Atop, IMG_COMP_ATOP);
COP_COMPOSITE_TYPE(COP_Plus, IMG_COMP_ADD);
COP_COMPOSITE_TYPE(COP_Diff, IMG_COMP_DIFFERENCE);
COP_COMPOSITE_TYPE(COP_Inside, IMG_COMP_IN);
COP_COMPOSITE_TYPE(COP_Outside, IMG_COMP_OUT);
COP_COMPOSITE_TYPE(COP_Minus, IMG_COMP_MINUS);
COP_COMPOSITE_TYPE(COP_Multiply, IMG_COMP_MULTIPLY_CLIP);

#undef COP_COMPOSITE_TYPE

static_assert(COP_Over::theRule == 0 && COP_Under::theRule == 1 &&
                  COP_Atop::theRule == 2 && COP_Plus::theRule == 7 &&
                  COP_Diff::theRule == 16 && COP_Inside::theRule == 260 &&
                  COP_Outside::theRule == 262 && COP_Minus::theRule == 265 &&
                  COP_Multiply::theRule == 266,
              "the compositing types keep the engine's rule codes");
