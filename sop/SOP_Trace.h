// The trace operator: the outlines of the bright shapes of an image (a
// file, or the image of a composite operator) as closed polygons, which it
// can resample, smooth, fit with curves, convert, turn into faces with
// holes and give texture coordinates that map them back onto the image.
#pragma once

#include <memory>
#include <string>

#include "io/VFS_Open.h"
#include "sop/SOP_Node.h"

class IMG_Raster;
class PRM_Template;

class SOP_Trace : public SOP_Node {
public:
    SOP_Trace(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Trace() override;

    int cookGeometry(OP_Context &ctx) override;
    // Brings the image into the node's raster: 1 when a new image was
    // read, 0 when the disk image named is the one already held, -1 on
    // failure. Read for the cook's request: at its time, with its data
    // access, polling its interrupt; the composite operator read cooks for
    // the same caller.
    int loadImage(const OP_Context &ctx);

    // The image as read (never filtered) and how often the outlines were
    // traced (a retrace happens only when the image or a trace setting
    // changed).
    const IMG_Raster *getImage() const { return myImage.get(); }
    int getTraceCount() const { return myTraceCount; }

private:
    // The settings the kept outlines were traced with.
    struct Settings {
        int threshold = -1;
        int resample = 0;
        float step = 0.0f;
        int smooth = 0;
        float corner = 0.0f;
        int deleteBorder = 0;
        int borderWidth = 0;
        bool operator==(const Settings &o) const;
    };

    std::unique_ptr<GU_Detail> myWork;
    std::unique_ptr<IMG_Raster> myImage;
    std::string myFileName;
    // The trust the disk image was read with: another reads it again.
    VFS_Trust myFileTrust = VFS_Trust::TRUSTED;
    Settings myLast;
    bool myTraced = false;
    float myScale = 0.0f;
    int myTraceCount = 0;
};

PRM_Template *SOPgetTraceTemplates();

// Reads the image of a composite operator cooked at the request's time into
// an 8-bit raster, sized to the operator's resolution (640 x 486 in place
// of a zero size): 1 when the node is a composite operator (its image
// delivered when its cook succeeded), -1 when it is not. The cook runs for
// the request's caller (its interrupt, data access and budget). The
// composite family registers it; without one no image is read.
typedef int (*SOP_CopImageReader)(OP_Node *cop, const OP_Context &request,
                                  IMG_Raster &out);
void SOPsetCopImageReader(SOP_CopImageReader reader);
SOP_CopImageReader SOPgetCopImageReader();
