// Filter: passes its input's image through a radial filter in the
// frequency domain (low pass, high pass, band pass or band stop), built
// for the image's size: an n x n table of gains, n the power of two that
// holds the image, whose zero frequency sits at row and column n / 2 - 1.
#pragma once

#include <memory>
#include <vector>

#include "cop/COP_Unary.h"
#include "util/UT_Budget.h"

class UT_FFT2D;

// The shapes of the filter (values of "filterop").
enum COP_FilterShape {
    COP_FILTER_LOW = 0,
    COP_FILTER_HIGH = 1,
    COP_FILTER_BAND = 2,
    COP_FILTER_STOP = 3
};

struct COP_FilterSettings {
    int shape = COP_FILTER_LOW;
    double lowpass = 10, highpass = 0;   // 0 to 10
    double lowlevel = 1, highlevel = 1;
    double effect = 1, drop = 1;
    bool preserve = false;
};

// The transform size of an image whose larger side is big: 2 up to 2
// pixels, else 4 doubled until it holds big.
int COPspectrumSize(int big);

// The n x n gains of the settings (row-major; n >= 2).
void COPbuildSpectrumGains(const COP_FilterSettings &s, int n,
                           std::vector<float> &gains);

class COP_Filter : public COP_FilterBase {
public:
    COP_Filter(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_Filter() override;
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myParm; // index of "filterop"; the others follow in order
    // The gains and the transform's work planes, kept from cook to cook.
    std::vector<float> myGains;
    std::unique_ptr<UT_FFT2D> mySpectrum;
    UT_HeldBytes myHeld; // what they hold, against the memory budget
};
