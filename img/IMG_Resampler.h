// Separable resampling: each needed source row is filtered horizontally to
// the destination width once and kept in a ring of rows; each destination
// row is the weighted sum of the cached rows its vertical filter covers.
// The source delivers rows on request and in increasing order, so a
// sequential image file can feed it, and a raster can be filtered in place.
#pragma once

#include <memory>
#include <vector>

class UT_FilterKernel;
class UT_FilterWeights;

class IMG_Resampler {
public:
    // Delivers source row y in the source type and model; nonzero on
    // success.
    typedef int (*RowSource)(void *context, void *row, int y);

    IMG_Resampler(int sourceWidth, int sourceHeight, int destinationWidth,
                  int destinationHeight, RowSource source,
                  int horizontalFilter, float horizontalWidth,
                  int verticalFilter, float verticalWidth, int sourceType,
                  int destinationType, int model);
    ~IMG_Resampler();
    // The bytes a resampler of these arguments holds (its ring of filtered
    // rows, its weights and its row buffers), known before it is made so
    // that a reader can count them against its budget: a steep vertical
    // reduction to a wide row needs a ring of many wide rows.
    static unsigned long long heldBytes(int sourceWidth, int sourceHeight,
                                        int destinationWidth,
                                        int destinationHeight,
                                        int horizontalFilter,
                                        float horizontalWidth,
                                        int verticalFilter,
                                        float verticalWidth, int sourceType,
                                        int model);

    IMG_Resampler(const IMG_Resampler &) = delete;
    IMG_Resampler &operator=(const IMG_Resampler &) = delete;

    // Destination row y into out; 1, or 0 when the row source fails.
    int getRow(int y, void *out, void *context);

    // The effective filter widths in source pixels and the ring size.
    float getHorizontalWidth() const { return myEffectiveH; }
    float getVerticalWidth() const { return myEffectiveV; }
    int getCacheRows() const { return myCacheRows; }

private:
    void convertRow();
    void filterRow(float *slot) const;
    void filterByteRow(float *slot) const;

    int mySourceWidth, mySourceHeight;
    int myDestWidth, myDestHeight;
    RowSource mySource;
    int myCacheRows;
    float myVerticalHalfWidth;
    float myHScale, myVScale;
    float myEffectiveH, myEffectiveV;
    int mySourceType, myDestType;
    int myChannels;
    UT_FilterKernel *myVerticalKernel;
    // Horizontal weights, flattened: for column i, myHFirst[i] and
    // myHCount[i] weights starting at myHOffset[i].
    std::vector<int> myHFirst, myHCount, myHOffset;
    std::vector<float> myHWeights;
    std::unique_ptr<UT_FilterWeights> myVWeights;
    std::vector<unsigned char> mySourceRow;
    std::vector<float> myAccumulator;
    std::vector<float> myFloatRow;
    std::vector<float> myCache;
    std::vector<int> myTags;
};

// A window over a raster's rows for filters that write each output row over
// the row they are centred on: row `kept` is the current row, rows below it
// are copies of the rows before it, rows above it point into the source.
class IMG_RowWindow {
public:
    IMG_RowWindow(int kept, int count, const void *first, const void *last,
                  int rowBytes, int stride);
    ~IMG_RowWindow();

    IMG_RowWindow(const IMG_RowWindow &) = delete;
    IMG_RowWindow &operator=(const IMG_RowWindow &) = delete;

    void advance();
    const void *getRow(int index) const;

private:
    int myKept;
    int myCount;
    int myRowBytes;
    int myStride;
    const unsigned char *myFirst;
    long myLastIndex;    // rows of stride from first to last
    long myCurrentIndex; // the current source row
    // Rows 0..kept are own copies; the rows above are source row indices.
    std::vector<std::unique_ptr<unsigned char[]>> myCopies;
    std::vector<long> myAhead;
};
