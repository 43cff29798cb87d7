// Composite operators that compute their image by running a QEL program
// over every output pixel, tile by tile (at most 16 x 16 pixels a run), with
// up to four input images reachable through the "Cop" built-ins, and the
// "qel" operator, whose program and arguments are typed into a parameter.
#pragma once

#include "cop/COP_Node.h"
#include "io/VFS_Open.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class COP_QELInputs;
class IMG_Raster;
class QEL_Instance;
class QEL_Mask;
class UT_Interrupt;

// Runs a loaded program over out in tiles of at most 16 x 16 pixels, rows of
// tiles from the bottom, tiles from the left: each tile's globals are
// loaded from input 0 (in[0], resized to the output when it differs), the
// program runs with inputs as the built-ins' image access object, and its
// colour is stored. tiles, when given, receives each tile's size. Returns
// 0 when interrupted or when a run stopped with an error (the remaining
// tiles are not computed).
int COPrunQELProgram(QEL_Instance &program, QEL_Mask &mask, COP_QELInputs &inputs,
                     IMG_Raster *out, const IMG_Raster *const in[4], UT_Interrupt *interrupt,
                     std::vector<std::pair<int, int>> *tiles = nullptr);

class COP_QELBase : public COP_Node {
public:
    COP_QELBase(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_QELBase() override;

    void computeResolution(OP_Context &ctx) override;
    int getStartFrame() override;
    int getEndFrame() override;

    // The operator's own size and frame range, for a node without input 0.
    virtual int getOwnXRes() = 0;
    virtual int getOwnYRes() = 0;
    virtual int getOwnStartFrame() = 0;
    virtual int getOwnLength() = 0;

    // Runs the program the text names over out. Returns 0 when the run
    // did not finish (interrupted, or a run stopped with an error).
    int execute(const char *text, IMG_Raster *out, const IMG_Raster *in0, const IMG_Raster *in1,
                const IMG_Raster *in2, const IMG_Raster *in3, UT_Interrupt *interrupt);

    // Tests: the loaded program (null when none) and the tiles the last
    // execution ran, as (width, height) pairs in order.
    QEL_Instance *getProgram() const { return myProgram.get(); }
    int getLoadCount() const { return myLoads; }
    const std::vector<std::pair<int, int>> &getTiles() const { return myTiles; }

protected:
    // Cooks the program over a full or band request.
    int cookProgram(OP_Context &ctx, const char *text);
    // Whether the text cooked next is a synth's: the program it names is
    // then read from the synth's own files (or is one the player ships).
    void setTextUntrusted(bool untrusted) { myTextUntrusted = untrusted; }

private:
    // Loads the program when there is none, it is marked for reload or the
    // text changed.
    void loadProgram(const char *text);

    std::string myLastText;
    std::unique_ptr<QEL_Instance> myProgram;
    std::unique_ptr<QEL_Mask> myMask;
    std::unique_ptr<COP_QELInputs> myInputs;
    std::vector<std::pair<int, int>> myTiles;
    int myLoads = 0;
    bool myTextUntrusted = false;
    // The data access and text origin the program was loaded for.
    VFS_Access myLoadAccess;
    bool myLoadUntrusted = false;
};

class COP_QEL : public COP_QELBase {
public:
    COP_QEL(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name, OP_OperatorType *type);

    int getOwnXRes() override;
    int getOwnYRes() override;
    int getOwnStartFrame() override;
    int getOwnLength() override;
    int cookMyRaster(OP_Context &ctx) override;

    // The reload button: drops the "Cop" context and every program loaded
    // through it, so that the next cook reads the program again.
    void reloadFunctions();

private:
    int myFunctionIndex; // "function"; the others follow in template order
};
