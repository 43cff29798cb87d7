// A rectangle inside a 2-D range edited by dragging its corners, edges or
// middle: an image crop window, or in its paste form the place of a pasted
// image. The rectangle is kept normalised (0 to 1 of the range) and is
// published in range units through the bound value (and a size value) and,
// with a source resolution, in whole pixels; each of those values may be
// edited elsewhere and the cropper follows.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"

#include <stdint.h>
#include <vector>

// What a drag of the cropper changes.
enum UI_CropMode : uint8_t
{
    UI_CROP_NONE = 0,
    UI_CROP_LEFT = 0x1,
    UI_CROP_RIGHT = 0x2,
    UI_CROP_BOTTOM = 0x4,
    UI_CROP_TOP = 0x8,
    UI_CROP_MOVE = 0x10
};

class UI_Cropper : public UI_Feel
{
public:
    UI_Cropper(UI_Look *look, float width = -1, float height = -1);
    ~UI_Cropper() override;

    const char *className() const override { return "UI_Cropper"; }
    void objectDeleted(UI_Object *gone) override;
    void handleEvent(UI_Event *event) override;
    void valueChanged(int reason) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;

    // Each pair is sorted; an empty extent becomes 1. Numbers that are not
    // finite, or an extent that is not, leave the range as it was.
    void setRange(float x1, float x2, float y1, float y2);
    void getRange(float *x1, float *x2, float *y1, float *y2) const;
    void setCrop(float x, float y, float a, float b);
    void setNormalized(float nx, float ny, float nw, float nh);
    void getCrop(float *x, float *y, float *w, float *h) const;
    void getNormalized(float *nx, float *ny, float *nw, float *nh) const;

    void setOffsetPixelsValue(UI_Value *v);
    void setSizePixelsValue(UI_Value *v);
    void setResolutionValue(UI_Value *v);
    void setSizeValue(UI_Value *v);
    void followResolution(int off);
    void setCropLook(UI_Look *look) { cropLook = look; }

    // The drag mode a press at inner pixel (x, y) chooses on a box
    // (x1, y1, w, h): thirds of the box, a dividing line counting as the
    // outer zone.
    static int zoneAt(int x, int y, int x1, int y1, int w, int h);
    // floor(v + 0.5) held to the int range (NaN gives 0).
    static int roundPixels(double v);

    uint8_t paster = 0;
    uint8_t cornerMode = 0;
    uint8_t unclamped = 0;
    int getMode() const { return mode; }

private:
    int clamped() const { return !paster && !unclamped; }
    void publish(int floats, int pixels, int phase,
                 const UI_DeviceState *state);
    void offsetChanged(UI_Event *event);
    void sizePixelsChanged(UI_Event *event);
    void otherChanged(UI_Event *event);
    void storePixelEdit(float x, float y, float w, float h, int phase,
                        const UI_DeviceState *state);
    // Writes corrected pixel numbers back into a value and announces them.
    void writeBack(UI_Value *v, bool corrected, int a, int b, int phase,
                   const UI_DeviceState *state);
    void innerPointer(const UI_Event *event, int *x, int *y, int *W,
                      int *H);
    void edit(const UI_Event *event, int phase);
    int readPixels(UI_Value *v, int *a, int *b) const;

    UI_Value *resolutionValue = nullptr;
    UI_Value *sizePixelsValue = nullptr;
    UI_Value *offsetPixelsValue = nullptr;
    UI_Value *sizeValue = nullptr;
    UI_Look *cropLook = nullptr;
    float nx = 0, ny = 0, nw = 1, nh = 1;
    float xMin = 0, xSize = 1, yMin = 0, ySize = 1;
    int lastX = 0, lastY = 0;
    int pointerX = 0, pointerY = 0;
    uint8_t mode = UI_CROP_NONE;
};

// The grid look behind a cropper: lines at every whole number of its range
// and, with a value, a dashed marker at a 2-D point.
class UI_Tile : public UI_Rectangle
{
public:
    explicit UI_Tile(UI_Value *value = nullptr);

    const char *className() const override { return "UI_Tile"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;
    void setValue(UI_Value *v) override { value = v; }

    // Pixel offsets from the inner left (or bottom) of the grid lines of a
    // range over an inner size; lines closer than a pixel give each pixel
    // they cover once.
    static void gridLines(float lo, float hi, int inner,
                          std::vector<int> &out);

    UI_Value *value = nullptr;
    float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
};
