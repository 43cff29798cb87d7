// The file operator: brings one image file, or a numbered sequence of
// files whose names hold the frame ($F), into a COP network. Each frame
// reads the file the source names at that frame, resampled to the request's
// size and depth. When the source changes the operator cuts a typed range
// suffix "(a-b by c)" or detects the sequence's range from the names the
// data door would open, and takes its size from the first frame's file.
// Frames whose file is missing are filled by the "Missing frames" rule: a
// filled frame reports a warning naming the file, so downstream nodes use
// the fill; a frame neither read nor filled is an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "io/VFS_Open.h"

class COP_File : public COP_Node {
public:
    COP_File(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_File() override;

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    // Bits of fileFlags.
    enum {
        FILE_RANGE_SET = 1,   // the range was set up from the source
        FILE_SOURCE_EXISTS = 2,
        FILE_SIZE_READ = 4,   // "size" holds the first file's size
        FILE_MODE_BIT = 8     // request flag 16 seen by the last read
    };
    // The "findtype" values.
    enum { FILL_BLACK = 0, FILL_NEAREST = 1, FILL_PREVIOUS = 2,
           FILL_NEXT = 3 };
    // The most probes the sequence detection and the fill of a missing
    // frame make: the first frame is looked for up to frame 5000, the
    // second up to 100 frames after it.
    enum { FIRST_FRAME_PROBES = 5000, SECOND_FRAME_PROBES = 100 };

    void computeResolution(OP_Context &ctx) override;
    int getStartFrame() override;
    int getEndFrame() override;
    void updateNaturalDepth() override;
    void clearCachedResolution() override {}
    void changed(OP_Node *source, int event, intptr_t data) override;
    int cookMyRaster(OP_Context &ctx) override;
    // A file rewritten on disk since it was read is read again.
    int needToCook(const OP_Context &ctx) override;
    int cook(OP_Context &ctx) override;

    // Whether the file of the frame at the request's time changed on disk
    // since the last read (false for an empty name, a file that cannot be
    // examined, and the members of an archive, which do not change). The
    // file is found with the request's data access.
    int hasExternalChange(const OP_Context &ctx);

    void sourceChanged(int detect);
    void detectSequence();
    // Reads one file into ctx's destination, the band ctx asks of the
    // image resampled to its full size; with reuseBand the rows a cached
    // band of the frame holds are copied instead of read. Nonzero on
    // success.
    int loadFrame(const char *path, OP_Context &ctx, int reuseBand);
    // 0 nothing done, 1 filled with black, 2 a neighbouring frame was read.
    int fillMissingFrame(OP_Context &ctx);

    unsigned getFileFlags() const { return myFileFlags; }

    // The raw source of the file operator whose source changed last (new
    // file operators start with it); reset with the family's state.
    static std::string &lastSource();

private:
    // The source at frame, expanded.
    std::string sourceAt(int frame);
    std::string rawSourceText();
    // The disk path whose time the external-change test compares, or
    // empty (archive members, names the door does not open).
    std::string diskPathOf(const std::string &name, const VFS_Access &access);

    unsigned myFileFlags;
    // The raster files are read through: it keeps the open file between
    // the bands of one image. Remade when the depth changes.
    std::unique_ptr<IMG_Raster> myFileRaster;
    std::string myRawSource;
    int mySourceIndex; // "source"; diskframes, findtype, size follow
    int64_t myFileTime;
    // The last frame the external-change test looked at and the disk path
    // of its file, so that asking again for a cached frame allocates
    // nothing.
    int myCheckedFrame;
    // The access the checked path was found with: another access may find
    // another file (or none) for the same name.
    VFS_Trust myCheckedTrust = VFS_Trust::TRUSTED;
    std::string myCheckedScratch;
    std::string myCheckedPath;
};

// Parses the range suffix of a typed source: a text of at least 9
// characters ending in ")" with a "(" after its first character. "(a-b by
// c)" is accepted when a < b and c < b - a + 1, "(a-b)" with increment 1.
// Answers 1 with start, end and incr set when a suffix was accepted; cut
// receives the length of the text to keep (before the last "(" and one
// blank before it) whenever there is a parenthesised suffix, else the whole
// length.
int COPparseFrameRange(const char *text, int &start, int &end, int &incr,
                       size_t &cut);
