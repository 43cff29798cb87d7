// The look that draws a picture on a control-panel gadget: an image file,
// another look's picture, or live the image of a composite operator it
// follows; a label can share the area beside, above, below or over it.
// Images read from files are kept in one process-wide cache shared by all
// image looks and freed when no look uses them.
#pragma once

#include "ui/UI_Look.h"
#include "ui/UI_Text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMG_Raster;
class OP_Node;
class RE_OGLMaterial;
class RE_OGLTexture;
class UI_Feel;
class UI_Value;

// Where the picture and the label go.
enum GAD_ImageLayout {
    GAD_IMAGE_ONLY = 0,        // the picture fills the area, no label
    GAD_IMAGE_LABEL_OVER = 1,  // the label centred over the picture
    GAD_IMAGE_LABEL_LEFT = 2,  // the picture at the right, the label left
    GAD_IMAGE_LABEL_RIGHT = 3, // the picture at the left, the label right
    GAD_IMAGE_LABEL_ABOVE = 4, // the picture below the label
    GAD_IMAGE_LABEL_BELOW = 5  // the picture above the label
};
static_assert(GAD_IMAGE_LABEL_BELOW == 5, "image layouts keep their codes");

// A rectangle in pixels.
struct GAD_Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class GAD_ImageLook : public UI_Rectangle
{
public:
    GAD_ImageLook();
    ~GAD_ImageLook() override;
    GAD_ImageLook(const GAD_ImageLook &) = delete;
    GAD_ImageLook &operator=(const GAD_ImageLook &) = delete;

    const char *className() const override { return "GAD_ImageLook"; }
    void getPreferredSize(RE_OGLRender *r, float *width,
                          float *height) override;
    void render(RE_OGLRender *r, int x, int y, int w, int h,
                void *extra) override;

    void setLayout(int layout);
    int getLayout() const { return myLayout; }
    void setLabelText(const char *text) { myLabel.setText(text); }
    void setLabelColor(int on, const float rgb[3]);
    void setDarkOn(int on);
    void setOutline(int on, const float rgb[3]);
    // 0 stretch, 1 keep the picture's proportions, 2 keep them and fill
    // the bands with the panel background.
    void setAspect(int aspect) { myAspect = aspect; }
    void setSplit(float split) { mySplit = split; }
    void setHighlight(UI_Value *v) { myHighlight = v; }
    // The feel redrawn when the followed COP changes.
    void setFeel(UI_Feel *feel) { myFeel = feel; }
    // Draws the picture over what lies beneath by its alpha.
    void setBlend(int on) { myBlend = on; }
    // Draws the picture as a textured quad instead of as pixels.
    void setAsTexture(int on) { myAsTexture = on; }

    // 1 when the picture was loaded. A name that came with a synth
    // (untrusted) is read as the synth's content: from its archive only.
    int setImage(const char *path, int untrusted);
    // The frame of movie path shown at time seconds (a name that came with
    // a synth is read as its content); the look's raster, with isLoaded()
    // telling whether a frame was had.
    IMG_Raster *setMovieFrame(const char *path, float time, int untrusted = 1);
    // Follows COP cop in network network of the root's "comp" network;
    // 1 when found, else 0 and no COP is followed. A COP named by a synth (untrusted) is cooked for the
    // picture as the synth's content: what it reads comes from its archive.
    int setCop(const char *network, const char *cop, int frame, int untrusted);
    void copyFrom(GAD_ImageLook *other, float dimmer);

    int isLoaded() const { return myLoaded; }
    // The drawn picture's size after the last render (0 by 0 without one).
    int getFittedWidth() const;
    int getFittedHeight() const;

    // Where the picture goes inside an area of w by h pixels: the label
    // takes labelW by labelH; a loaded picture of picW by picH keeps its
    // proportions with aspect 1 or 2.
    static GAD_Rect placePicture(int layout, int aspect, float split, int w,
                                 int h, int labelW, int labelH, int loaded,
                                 int picW, int picH);
    // Where the label goes in the same area (empty for layout 0): the part
    // the picture's part leaves, whatever size the picture is fitted to
    // inside its own part.
    static GAD_Rect placeLabel(int layout, int aspect, float split, int w,
                               int h, int labelW, int labelH, int loaded);
    // A COP frame in the COP's sequence of count frames (1-based, wrapping).
    static int wrapFrame(int frame, int count);

private:
    // The picture's part of the area, before the picture is fitted to it.
    static GAD_Rect picturePart(int layout, int aspect, float split, int w,
                                int h, int labelW, int labelH, int loaded);
    void fitLabelMargins(RE_OGLRender *r);
    // The COP followed, or after its deletion the one lookup by its names.
    OP_Node *followedCop();
    // The image COP under the look's names now, or null.
    OP_Node *findCop() const;
    void follow(OP_Node *n);
    void forgetCop();
    // A COP is followed, or awaits its lookup after its deletion.
    bool followsCop() const { return !myCopNetwork.empty() || !myCopName.empty(); }
    void unfollow();
    static void copEvent(OP_Node *node, void *data, int type, intptr_t);
    void dropPicture();
    void makeFitted(const IMG_Raster &picture, int w, int h, bool fromCop);
    // Draws raster over place as a quad textured with it; false when the
    // raster has no 8-bit pixels to give the texture.
    bool drawTextured(RE_OGLRender *r, const GAD_Rect &place, const IMG_Raster &raster);

    int myCopId = -1;
    std::string myCopNetwork, myCopName;
    int myCopFrame = 1;
    int myCopUntrusted = 0;
    // Set while the look cooks its COP: the cook's own events are not
    // changes to draw again.
    int myCooking = 0;
    int myBlend = 0;
    int myAsTexture = 0;
    int myLayout = GAD_IMAGE_ONLY;
    IMG_Raster *myImage = nullptr; // in the cache
    std::unique_ptr<IMG_Raster> myCopy;
    std::unique_ptr<IMG_Raster> myFitted;
    std::unique_ptr<IMG_Raster> myFittedDark;
    UI_Label myLabel;
    UI_Feel *myFeel = nullptr;
    UI_Value *myHighlight = nullptr;
    int myLoaded = 0;
    int myDirty = 1;
    int myAspect = 0;
    float mySplit = 0.5f;
    int myDarkOn = 0;
    int myOutline = 0;
    float myDimmer = 1.0f;
    UT_Color myOutlineColor;
    const void *myFittedSource = nullptr;
    // The texture and material of textured drawing, made on first use; the
    // raster the texture was last loaded from (cleared whenever the fitted
    // rasters are made again).
    // Materials are reference counted: the look lets its reference go.
    struct MaterialRelease {
        void operator()(RE_OGLMaterial *m) const;
    };
    std::unique_ptr<RE_OGLTexture> myTexture;
    // Declared after the texture, so released before it: the material
    // only uses the texture.
    std::unique_ptr<RE_OGLMaterial, MaterialRelease> myMaterial;
    const IMG_Raster *myTextureSource = nullptr;
};

// The shared cache of file images.
// The picture of name for look (null for an empty name); loaded tells
// whether it could be read, untrusted whether the name came with a synth
// (part of the entry's key). look joins the entry's users and leaves every
// other entry it used; entries nobody uses are freed.
IMG_Raster *GADacquireImage(const void *look, const char *name, int movie,
                            float time, int *loaded, int untrusted);
// look leaves every entry; entries nobody uses are freed.
void GADreleaseImages(const void *look);
int GADimageCacheSize();
// Frees every entry (the shared test fixture's reset).
void GADresetImageCache();
