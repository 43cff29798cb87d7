#include "panels/GAD_ImageLook.h"

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "mov/MV_MovieHandle.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_Project.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLRender.h"
#include "render/RE_OGLTexture.h"
#include "render/RE_VertexSink.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

struct ImageEntry {
    std::unique_ptr<IMG_Raster> raster;
    std::vector<const void *> users;
    std::string name;
    int movie = 0;
    float time = 0.0f;
    int untrusted = 0;
    int loaded = 0;
};

// The process-wide cache of file images.
std::vector<std::unique_ptr<ImageEntry>> &imageCache()
{
    static std::vector<std::unique_ptr<ImageEntry>> cache;
    return cache;
}

void dropUnused()
{
    auto &cache = imageCache();
    for (size_t i = cache.size(); i-- > 0;)
        if (cache[i]->users.empty())
            cache.erase(cache.begin() + long(i));
}

void leave(ImageEntry &e, const void *look)
{
    e.users.erase(std::remove(e.users.begin(), e.users.end(), look),
                  e.users.end());
}

// The image library's level adjustment: every colour channel is mapped
// linearly from 0..1 onto lo..hi; alpha is kept (the pair 0, 1).
void applyLevels(IMG_Raster &r, float lo, float hi)
{
    const float colour[2] = {lo, hi}, alpha[2] = {0.0f, 1.0f};
    r.scaleRGBA(colour, colour, colour, alpha, 0, 0, 0, 0);
}

void frame(RE_OGLRender *r, const GAD_Rect &g, int inset)
{
    r->drawRectOutline(short(g.x + inset), short(g.y + inset),
                       short(g.x + g.w - 1 - inset), short(g.y + g.h - 1 - inset));
}

} // namespace

// The frame shown at time seconds of the movie name, into raster; false
// when the movie cannot be opened or gives no frame.
static bool loadMovieFrame(IMG_Raster &raster, const char *name, float time,
                           const VFS_Access &access)
{
    MV_MovieHandle movie;
    // Icons are read small, into an entry of their own: seeking them moves
    // no one else's movie.
    if (movie.load(name, 64, 64, "GAD_ImageLook", 0, 0, access) != 0)
        return false;
    movie.seek(time);
    int w = 0, h = 0;
    const unsigned char *frame = movie.getFrame(w, h);
    if (!frame || w <= 0 || h <= 0 || w > SHRT_MAX || h > SHRT_MAX)
        return false;
    // Frames are blue, green, red (no alpha asked) with rows bottom-up,
    // each padded to 4 bytes: the raster's rows run bottom-up too.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    raster.size(short(w), short(h));
    UT_RGBA *out = raster.getRaster();
    if (!out)
        return false;
    for (int y = 0; y < h; y++) {
        const unsigned char *row = frame + size_t(y) * stride;
        for (int x = 0; x < w; x++) {
            UT_RGBA &px = out[size_t(y) * size_t(w) + size_t(x)];
            px.b = row[3 * x];
            px.g = row[3 * x + 1];
            px.r = row[3 * x + 2];
            px.a = 255;
        }
    }
    return true;
}

IMG_Raster *GADacquireImage(const void *look, const char *name, int movie,
                            float time, int *loaded, int untrusted)
{
    int dummy = 0;
    int &isLoaded = loaded ? *loaded : dummy;
    isLoaded = 0;
    if (!name || !*name)
        return nullptr;
    auto &cache = imageCache();
    ImageEntry *found = nullptr;
    for (auto &e : cache) {
        if (!found && e->name == name && e->movie == movie &&
            e->time == time && e->untrusted == untrusted)
            found = e.get();
        else
            leave(*e, look);
    }
    if (!found) {
        cache.push_back(std::make_unique<ImageEntry>());
        found = cache.back().get();
        found->raster = std::make_unique<IMG_Raster>();
        found->name = name;
        found->movie = movie;
        found->time = time;
        found->untrusted = untrusted;
    }
    // An entry not loaded yet is read at every acquisition, so a picture
    // whose file appears later is shown by the next look that asks for it.
    if (!found->loaded) {
        // A name that came with a synth is read as the synth's content,
        // which reaches only its own archive.
        CMD_Manager *mgr = CMDgetManager();
        std::unique_ptr<CMD_ContentScope> content;
        if (mgr)
            content = std::make_unique<CMD_ContentScope>(*mgr, untrusted != 0);
        const VFS_Access access =
            mgr ? CMDdataAccess() : untrusted ? VFS_Access::synth() : VFS_Access::trusted();
        if (movie)
            found->loaded = loadMovieFrame(*found->raster, name, time, access);
        else
            found->loaded = found->raster->load(access, name, 2, 0, 0, UTgetInterrupt()) > 0 &&
                            found->raster->getXres() > 0 &&
                            found->raster->getYres() > 0;
    }
    isLoaded = found->loaded;
    if (std::find(found->users.begin(), found->users.end(), look) ==
        found->users.end())
        found->users.push_back(look);
    IMG_Raster *raster = found->raster.get();
    dropUnused();
    return raster;
}

void GADreleaseImages(const void *look)
{
    for (auto &e : imageCache())
        leave(*e, look);
    dropUnused();
}

int GADimageCacheSize() { return int(imageCache().size()); }

void GADresetImageCache() { imageCache().clear(); }

// --- the look

GAD_ImageLook::GAD_ImageLook()
    : UI_Rectangle(UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f)),
      myOutlineColor(UT_Color::RGB, 1, 0, 0)
{
    myLabel.setForeground(UT_Color(UT_Color::RGB, 0.7f, 0.7f, 0.7f));
}

void GAD_ImageLook::fitLabelMargins(RE_OGLRender *r)
{
    // The text keeps a gap of 0.03 UI units to the label's edges, in the
    // pixels of the render it is measured and drawn with.
    const int m = UIroundPixels(0.03f * float(UIpixelsPerUnit(r)));
    myLabel.setPixelMargins(m, m);
}

void GAD_ImageLook::MaterialRelease::operator()(RE_OGLMaterial *m) const
{
    if (m)
        m->dereference();
}

GAD_ImageLook::~GAD_ImageLook()
{
    unfollow();
    GADreleaseImages(this);
}

void GAD_ImageLook::getPreferredSize(RE_OGLRender *r, float *width,
                                     float *height)
{
    if (myLayout != GAD_IMAGE_ONLY) {
        fitLabelMargins(r);
        myLabel.getPreferredSize(r, width, height);
        return;
    }
    UI_Rectangle::getPreferredSize(r, width, height);
}

void GAD_ImageLook::setLayout(int layout)
{
    myLayout = layout;
    myLabel.setJustify(layout == GAD_IMAGE_LABEL_LEFT    ? 8
                       : layout == GAD_IMAGE_LABEL_RIGHT ? 4
                                                         : 0);
}

void GAD_ImageLook::setLabelColor(int on, const float rgb[3])
{
    if (on)
        myLabel.setBackground(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
    myLabel.setFlag(UI_LOOK_BACKGROUND, on);
}

void GAD_ImageLook::setDarkOn(int on)
{
    myDarkOn = on;
    myDirty = 1;
    if (on)
        setFlag(UI_LOOK_LOCATE_BG, 1);
}

void GAD_ImageLook::setOutline(int on, const float rgb[3])
{
    myOutline = on;
    if (on) {
        myOutlineColor = UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]);
        setFlag(UI_LOOK_LOCATE_BG, 1);
    }
}

void GAD_ImageLook::dropPicture()
{
    myLoaded = 0;
    myDirty = 1;
    myImage = nullptr;
}

int GAD_ImageLook::setImage(const char *path, int untrusted)
{
    dropPicture();
    myImage = GADacquireImage(this, path, 0, 0.0f, &myLoaded, untrusted);
    return myLoaded;
}

IMG_Raster *GAD_ImageLook::setMovieFrame(const char *path, float time,
                                          int untrusted)
{
    dropPicture();
    myImage = GADacquireImage(this, path, 1, time, &myLoaded, untrusted);
    return myImage;
}

int GAD_ImageLook::setCop(const char *network, const char *cop, int frame,
                          int untrusted)
{
    // The picture of a COP followed so far goes with it.
    if (followsCop())
        myLoaded = 0;
    unfollow();
    myCopUntrusted = untrusted;
    myCopNetwork = network ? network : "";
    myCopName = cop ? cop : "";
    myCopFrame = frame;
    myDirty = 1;
    // A COP that is not there now is not followed: the names are dropped,
    // and a COP made later under them stays unseen.
    OP_Node *n = findCop();
    if (!n) {
        forgetCop();
        return 0;
    }
    follow(n);
    return 1;
}

OP_Node *GAD_ImageLook::findCop() const
{
    OP_RootNetwork *root = GADproject();
    auto *comp = root ? dynamic_cast<OP_Network *>(root->findChild("comp")) : nullptr;
    auto *net = comp ? dynamic_cast<OP_Network *>(
                           comp->findChild(myCopNetwork.c_str()))
                     : nullptr;
    OP_Node *n = net ? net->findChild(myCopName.c_str()) : nullptr;
    return n && n->getDataKind() == OP_DATA_IMAGE ? n : nullptr;
}

void GAD_ImageLook::follow(OP_Node *n)
{
    // The look hears the COP's changes: its picture is made again and its
    // gadget drawn again.
    myCopId = n->getUniqueId();
    myDirty = 1;
    if (!n->getInterests().hasInterest(this, copEvent))
        n->getInterests().addInterest(this, copEvent);
}

void GAD_ImageLook::forgetCop()
{
    myCopId = -1;
    myCopNetwork.clear();
    myCopName.clear();
    myDirty = 1;
}

OP_Node *GAD_ImageLook::followedCop()
{
    if (myCopId >= 0) {
        if (OP_Node *n = OP_Node::lookupNode(myCopId))
            return n;
        // Gone without a word: as after its deletion notice.
        myCopId = -1;
    }
    if (!followsCop())
        return nullptr;
    // The followed COP was deleted: it is looked up once again by its
    // names. The node found is followed; none found ends the following.
    if (OP_Node *n = findCop()) {
        follow(n);
        return n;
    }
    // Without its COP the look has no picture.
    forgetCop();
    myLoaded = 0;
    return nullptr;
}

void GAD_ImageLook::unfollow()
{
    if (OP_Node *n = myCopId >= 0 ? OP_Node::lookupNode(myCopId) : nullptr)
        n->getInterests().removeInterest(this, copEvent);
    myCopId = -1;
}

void GAD_ImageLook::copEvent(OP_Node *node, void *data, int type, intptr_t)
{
    auto *look = static_cast<GAD_ImageLook *>(data);
    if (!look || look->myCooking)
        return;
    switch (type) {
    case OP_NODE_DELETED:
        // The COP is looked up again by its names when the look next
        // draws: inside this notice the dying node still answers to them.
        if (node)
            node->getInterests().removeInterest(look, copEvent);
        look->myCopId = -1;
        break;
    case OP_INPUT_CHANGED:
    case OP_INPUT_REFERENCE:
    case OP_FLAG_CHANGED:
    case OP_PARM_CHANGED:
    case OP_PARM_CHANNELS:
    case OP_LOCK_CHANGED:
    case OP_CHANNEL_UNBOUND:
        look->myDirty = 1;
        if (look->myFeel)
            look->myFeel->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
        break;
    default:
        break;
    }
}

void GAD_ImageLook::copyFrom(GAD_ImageLook *other, float dimmer)
{
    myDimmer = dimmer;
    if (!other)
        return;
    if (other->followsCop()) {
        // The same COP and frame: the node other follows now, or, when that
        // one went, the one lookup by its names.
        unfollow();
        myCopUntrusted = other->myCopUntrusted;
        myCopNetwork = other->myCopNetwork;
        myCopName = other->myCopName;
        myCopFrame = other->myCopFrame;
        myDirty = 1;
        if (OP_Node *n = other->myCopId >= 0 ? OP_Node::lookupNode(other->myCopId) : nullptr)
            follow(n);
        else
            followedCop();
        return;
    }
    const IMG_Raster *src = other->myImage ? other->myImage : other->myCopy.get();
    if (!src || !other->myLoaded)
        return;
    myCopy = std::make_unique<IMG_Raster>(src->getXres(), src->getYres());
    myCopy->resize(src, src->getXres(), src->getYres(), 1, 0.0f, 1, 0.0f);
    applyLevels(*myCopy, 0.0f, dimmer);
    myLoaded = 1;
    myDirty = 1;
}

int GAD_ImageLook::wrapFrame(int frame, int count)
{
    if (count <= 0)
        return 1;
    const long long f = ((long long)frame - 1) % count;
    return int(f < 0 ? f + count : f) + 1;
}

GAD_Rect GAD_ImageLook::picturePart(int layout, int aspect, float split,
                                    int w, int h, int labelW, int labelH,
                                    int loaded)
{
    GAD_Rect r{0, 0, w, h};
    switch (layout) {
    case GAD_IMAGE_LABEL_LEFT:
    case GAD_IMAGE_LABEL_RIGHT: {
        int pw = w - labelW;
        if (!(loaded && aspect))
            pw = split >= 1 ? w : split < 0 ? 0 : int(float(w) * split);
        r.w = std::max(pw, 0);
        r.x = layout == GAD_IMAGE_LABEL_LEFT ? w - r.w : 0;
        break;
    }
    case GAD_IMAGE_LABEL_ABOVE: // the picture below the label
        r.h = std::max(h - labelH, 0);
        r.y = 0;
        break;
    case GAD_IMAGE_LABEL_BELOW: // the picture above the label
        r.h = std::max(h - labelH, 0);
        r.y = h - r.h;
        break;
    default:
        break;
    }
    return r;
}

GAD_Rect GAD_ImageLook::placeLabel(int layout, int aspect, float split, int w,
                                   int h, int labelW, int labelH, int loaded)
{
    const GAD_Rect part =
        picturePart(layout, aspect, split, w, h, labelW, labelH, loaded);
    switch (layout) {
    case GAD_IMAGE_LABEL_OVER:
        return GAD_Rect{0, 0, w, h};
    case GAD_IMAGE_LABEL_LEFT:
        return GAD_Rect{0, 0, std::max(w - part.w, 0), h};
    case GAD_IMAGE_LABEL_RIGHT:
        return GAD_Rect{part.w, 0, std::max(w - part.w, 0), h};
    case GAD_IMAGE_LABEL_ABOVE:
        return GAD_Rect{0, h - labelH, w, labelH};
    case GAD_IMAGE_LABEL_BELOW:
        return GAD_Rect{0, 0, w, labelH};
    default:
        return GAD_Rect{0, 0, 0, 0};
    }
}

GAD_Rect GAD_ImageLook::placePicture(int layout, int aspect, float split,
                                     int w, int h, int labelW, int labelH,
                                     int loaded, int picW, int picH)
{
    GAD_Rect r = picturePart(layout, aspect, split, w, h, labelW, labelH, loaded);
    if (loaded && (aspect == 1 || aspect == 2) && picW > 0 && picH > 0 &&
        r.w > 0 && r.h > 0) {
        // The scale that fits the whole picture in its part: the width's
        // when the picture is relatively wider, else the height's. The side
        // that sets it fills the part exactly; the other is truncated.
        // Whole numbers throughout: a scale in floating point can land a
        // hair below the exact one and leave the first side a pixel short.
        const long long wide = (long long)picW * r.h, tall = (long long)picH * r.w;
        const int fw = wide >= tall ? r.w : std::max(1, int((long long)picW * r.h / picH));
        const int fh = wide >= tall ? std::max(1, int((long long)picH * r.w / picW)) : r.h;
        r.x += (r.w - fw) / 2;
        r.y += (r.h - fh) / 2;
        r.w = fw;
        r.h = fh;
    }
    return r;
}

int GAD_ImageLook::getFittedWidth() const
{
    return myFitted ? myFitted->getXres() : 0;
}

int GAD_ImageLook::getFittedHeight() const
{
    return myFitted ? myFitted->getYres() : 0;
}

void GAD_ImageLook::makeFitted(const IMG_Raster &picture, int w, int h,
                               bool fromCop)
{
    if (!myDirty && myFitted && myFitted->getXres() == w &&
        myFitted->getYres() == h && myFittedSource == &picture)
        return;
    myFitted = std::make_unique<IMG_Raster>(short(w), short(h));
    myFitted->resize(&picture, short(w), short(h), 1, 0.0f, 1, 0.0f);
    const bool dim = fromCop && myDimmer != 1.0f;
    if (myDarkOn) {
        myFittedDark = std::make_unique<IMG_Raster>(short(w), short(h));
        myFittedDark->resize(myFitted.get(), short(w), short(h), 1, 0.0f, 1,
                             0.0f);
        if (dim)
            applyLevels(*myFittedDark, 0.0f, myDimmer);
        applyLevels(*myFittedDark, 0.2f, 1.0f);
    }
    if (dim)
        applyLevels(*myFitted, 0.0f, myDimmer);
    myFittedSource = &picture;
    myTextureSource = nullptr;
    myDirty = 0;
}

bool GAD_ImageLook::drawTextured(RE_OGLRender *r, const GAD_Rect &place,
                                 const IMG_Raster &raster)
{
    const UT_RGBA *pixels = raster.getRaster();
    if (!pixels || raster.getXres() <= 0 || raster.getYres() <= 0)
        return false;
    if (!myTexture)
        myTexture = std::make_unique<RE_OGLTexture>(0);
    // Loaded again only when the raster drawn is another one or was made
    // again (a new fitted size, a new picture, the other state's twin).
    if (myTextureSource != &raster) {
        myTexture->loadPixels(pixels, raster.getXres(), raster.getYres(), 1,
                              RE_OGLTexture::LAYOUT_RGB);
        myTextureSource = &raster;
    }
    if (!myMaterial) {
        myMaterial.reset(new RE_OGLMaterial("_image_look_"));
        myMaterial->setAmbient(1, 1, 1);
        myMaterial->setDiffuse(1, 1, 1);
        myMaterial->setSpecular(1, 1, 1);
        myMaterial->setEmission(1, 1, 1);
        myMaterial->setAlpha(1.0f);
        myMaterial->setShininess(0.05f);
        // White unlit: the texture's colours are drawn as they are.
        myMaterial->setLit(0);
        myMaterial->setTexture(myTexture.get());
    }
    // Applying the material sets its own blend function: the caller's is
    // put back after the pop.
    int src = 0, dst = 0;
    r->getBlendFunc(&src, &dst);
    r->pushMaterial(myMaterial.get());
    // Rows run bottom-up in the raster as in the texture: t = 0 is the
    // picture's lower edge.
    const float x0 = float(place.x), y0 = float(place.y);
    const float x1 = float(place.x + place.w), y1 = float(place.y + place.h);
    const float corners[4][4] = {{0, 0, x0, y0}, {1, 0, x1, y0}, {1, 1, x1, y1}, {0, 1, x0, y1}};
    r->beginQuads();
    for (const auto &c : corners) {
        r->getVertexSink()->texCoord2fv(c);
        r->getVertexSink()->vertex2f(c[2], c[3]);
    }
    r->endQuads();
    r->popMaterial();
    r->setBlendFunc(src, dst);
    return true;
}

void GAD_ImageLook::render(RE_OGLRender *r, int x, int y, int w, int h,
                           void *extra)
{
    if (w <= 0 || h <= 0 || !r)
        return;
    // The label's part.
    int labelW = 0, labelH = 0;
    if (myLayout != GAD_IMAGE_ONLY) {
        fitLabelMargins(r);
        float uw = 0, uh = 0;
        myLabel.getPreferredSize(r, &uw, &uh);
        const int ppu = std::max(1, UIpixelsPerUnit(r));
        labelW = std::min(w, int(std::floor(uw * ppu)));
        labelH = std::min(h, int(std::floor(uh * ppu)));
    }
    // The picture: the followed COP's image at its frame, else the file's,
    // else the copied one.
    const IMG_Raster *picture = nullptr;
    bool fromCop = false;
    if (OP_Node *cop = followedCop()) {
        CH_Manager *ch = GADprojectChannels();
        const double fps = ch && ch->getSamplesPerSec() > 0 ? ch->getSamplesPerSec()
                                                            : 30.0;
        auto *c = dynamic_cast<COP_Node *>(cop);
        const int count = c ? c->getNumFrames() : 1;
        // A COP keeps its cooked image in its cache: the image is asked for
        // at the COP's own resolution, cooked, and read from there.
        OP_Context ctx(float((wrapFrame(myCopFrame, count) - 1) / fps));
        // The picture is drawn for the player's frame: what the COP asks of
        // channel operators cooks at that frame's time.
        if (ch)
            ctx.setGlobalTime(ch->getEvaluateTime());
        ctx.type = OP_DATA_IMAGE;
        picture = nullptr;
        if (c) {
            // The cook runs at the trust of the panel that asks for it: a
            // synth's COP reads only the synth's archive, here as in a cook
            // its scripts start.
            CMD_Manager *mgr = CMDgetManager();
            std::unique_ptr<CMD_ContentScope> content;
            if (mgr)
                content = std::make_unique<CMD_ContentScope>(*mgr, myCopUntrusted != 0);
            const VFS_Access access = mgr                ? CMDdataAccess()
                                      : myCopUntrusted ? VFS_Access::synth()
                                                       : VFS_Access::trusted();
            ctx.access = &access;
            myCooking = 1;
            c->getResolution(ctx);
            if (c->cook(ctx))
                picture = static_cast<const IMG_Raster *>(c->findCachedData(ctx));
            myCooking = 0;
        }
        myLoaded = picture && picture->getXres() > 0 && picture->getYres() > 0;
        fromCop = true;
    } else {
        picture = myImage && myLoaded ? myImage : myCopy.get();
    }
    const int loaded = myLoaded && picture;
    GAD_Rect place = placePicture(myLayout, myAspect, mySplit, w, h, labelW,
                                  labelH, loaded, loaded ? picture->getXres() : 0,
                                  loaded ? picture->getYres() : 0);
    place.x += x;
    place.y += y;
    const bool on = isArmed();
    float bg[3] = {0, 0, 0};
    GAD_Panel::getBackgroundColor(bg);
    if (loaded && place.w > 0 && place.h > 0) {
        makeFitted(*picture, place.w, place.h, fromCop);
        const IMG_Raster *drawn =
            on && myDarkOn && myFittedDark ? myFittedDark.get() : myFitted.get();
        int wasBlending = 0, src = 0, dst = 0;
        if (myBlend) {
            wasBlending = r->getBlending();
            r->getBlendFunc(&src, &dst);
            r->setBlending(1);
            r->setBlendFunc(3, 4); // source alpha, one minus source alpha
        }
        if (!myAsTexture || !drawTextured(r, place, *drawn))
            r->drawRaster(short(place.x), short(place.y), short(place.w),
                          short(place.h), *drawn);
        if (myBlend) {
            r->setBlendFunc(src, dst);
            r->setBlending(wasBlending);
        }
    } else {
        UI_Rectangle back(UT_Color(UT_Color::RGB, bg[0], bg[1], bg[2]));
        back.setBorderStyle(UI_BORDER_NONE);
        back.setFlag(UI_LOOK_BACKGROUND, 1);
        back.state.setBits(0x1);
        back.render(r, x, y, w, h, extra);
    }
    // The label in its part: beside the picture's part, not beside the
    // picture fitted into it (a label reaching into that part would be
    // drawn over the picture).
    if (myLayout != GAD_IMAGE_ONLY) {
        const GAD_Rect lp = placeLabel(myLayout, myAspect, mySplit, w, h, labelW,
                                       labelH, loaded);
        if (lp.w > 0 && lp.h > 0)
            myLabel.render(r, x + lp.x, y + lp.y, lp.w, lp.h, extra);
    }
    if ((on && myOutline) || (myHighlight && myHighlight->getInt())) {
        r->setColor(myOutlineColor);
        frame(r, place, 0);
        if (myHighlight && myHighlight->getInt())
            frame(r, place, 1);
    }
    // With aspect 2 the bands beside a lower picture take the background.
    if (loaded && myAspect == 2 && place.h < h) {
        r->setColorRGB(bg[0], bg[1], bg[2]);
        if (place.y > y)
            r->fillRect(short(x), short(y), short(x + w - 1), short(place.y - 1));
        if (place.y + place.h < y + h)
            r->fillRect(short(x), short(place.y + place.h), short(x + w - 1),
                        short(y + h - 1));
    }
}
