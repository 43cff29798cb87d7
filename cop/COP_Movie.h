// The movie COP: a generator without inputs whose image is the current
// frame of a movie, read from a file or offered by a movie gadget (a node
// of the channel network "ch" that answers OP_Node::getMovieInfo). The
// movie plays in step with the player's play frames (sequential access) or
// sits at a time its parameters give (random access).
#pragma once

#include <memory>
#include <string>

#include "cop/COP_Node.h"
#include "mov/MV_MoviePlay.h"

class IMG_Raster;
class MV_MovieHandle;
class OP_MovieSource;
class UT_Interrupt;

// The src menu of the movie types.
enum COP_MovieSourceKind {
    COP_MOVIE_SOURCE_OFF = 0,
    COP_MOVIE_SOURCE_GADGET = 1,
    COP_MOVIE_SOURCE_FILE = 2
};
static_assert(COP_MOVIE_SOURCE_GADGET == 1 && COP_MOVIE_SOURCE_FILE == 2,
              "source values are stored in projects");

// Finds the gadget named by the string parameter at gadgetIndex of node
// (expanded at the request's time, looked up from the root network), cooks
// it at that time for the request's caller (its interrupt, data access and
// budget) and asks it for movie index (negative: its current one). When it
// offers one, node depends on it (data and name) and name becomes the
// movie's name; otherwise name and info stay as they were. Answers 1 when
// a movie was found.
int COPgetGadgetMovie(COP_Node *node, int gadgetIndex, UT_String &name,
                      const OP_Context &request, OP_MovieSource &info,
                      int index);
// How many movies the node's source offers: source Off 0, File 1, Gadget
// the number the gadget named by gadgetIndex offers (0 without one).
int COPmovieSourceCount(COP_Node *node, int srcIndex, int gadgetIndex);

class COP_Movie : public COP_Node {
public:
    COP_Movie(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_Movie() override;

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    int isMaterial() override;
    int getStartFrame() override;
    int getEndFrame() override;
    int getInputQuery() override { return 0; }
    int cookMyRaster(OP_Context &ctx) override;
    void clearCachedResolution() override {}
    void updateTimeDependence(OP_Context &ctx) override;

    int getGadgetMovie(UT_String &name, const OP_Context &request,
                       OP_MovieSource &info, int index);
    // Copies the reader's current frame into image (resampled when its
    // size differs); 0 when the reader has no frame. The decoder polls
    // interrupt (may be null) on its way to the frame.
    int copyFrame(IMG_Raster &image, UT_Interrupt *interrupt = nullptr);

    MV_MovieHandle *getReader() const { return myReader.get(); }

private:
    int myParmBase;
    std::unique_ptr<MV_MovieHandle> myReader;
    std::string myOpenName;
    int myOpenChange = -1;
    int myOpenWidth = -1;
    int myOpenHeight = -1;
    std::unique_ptr<IMG_Raster> myScratch;
    MV_PlayAnchor myAnchor;
    // The last name that could not be opened: warned about once.
    std::string myFailedName;
};
