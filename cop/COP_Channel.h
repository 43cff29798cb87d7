// The channel operator: turns the channels of a channel operator (CHOP)
// into an image. Columns are the clip's samples, rows the numbers at the
// end of the channel names, and red, green, blue and alpha are fed by the
// channels whose names match four patterns; the image is then resampled to
// the requested size.
#pragma once

#include "cop/COP_Node.h"

class CL_Clip;
class UT_FrameBudget;

class COP_Channel : public COP_Node {
public:
    COP_Channel(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    void clearCachedResolution() override {}
    int cookMyRaster(OP_Context &ctx) override;

    // The CHOP that "chopnet" and "chop" name below the root's "ch" (the
    // network and the CHOP become extra inputs), or null.
    OP_Node *findChop();
    // The image's natural size for a clip: the track length and 1 + the
    // largest trailing number of a matching track (0 rows when none).
    // The tracks' names are matched against the channel patterns charged
    // to budget (null: none); false when the budget stopped a match.
    bool clipSize(const CL_Clip &clip, int &width, int &height,
                  UT_FrameBudget *budget);
    // Writes the clip into image (already width x height at its depth);
    // false when the budget stopped a match.
    bool fillImage(const CL_Clip &clip, IMG_Raster *image, UT_FrameBudget *budget);

    int getParmBase() const { return myChopNetIndex; }

private:
    // Which of red, green, blue, alpha a track name feeds, or -1; -2 when
    // budget stopped the match (a wildcard compares up to its length times
    // the name's).
    int channelOf(const char *name, const std::string patterns[4],
                  UT_FrameBudget *budget) const;
    void patterns(std::string out[4]);

    int myChopNetIndex;
};
