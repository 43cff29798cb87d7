/*
 * Keeps one entry per viewer key with the textures copied from its viewport, newest first, and one
 * running total per requester. A viewer gets its entry through setWanted and requesters register
 * through addRequest; isSnapshotAsked combines the two, so a viewer can tell whether storeSnapshot
 * is worth calling. The registry owns the textures, and getTexture hands out plain pointers to
 * them.
 */
#include "render/RE_ViewportTextures.h"
#include "render/RE_OGLTexture.h"

namespace {

std::unique_ptr<RE_ViewportTextures> &theRegistry()
{
    static std::unique_ptr<RE_ViewportTextures> theInstance;
    return theInstance;
}

// Lives outside the registry object, so the count goes on across resetForTest and the next
// instance.
unsigned theDropCount = 0;

} // namespace

RE_ViewportTextures *RE_ViewportTextures::getInstance()
{
    std::unique_ptr<RE_ViewportTextures> &r = theRegistry();
    if (!r)
        r.reset(new RE_ViewportTextures());
    return r.get();
}

RE_ViewportTextures::~RE_ViewportTextures() { theDropCount++; }

void RE_ViewportTextures::resetForTest() { theRegistry().reset(); }

unsigned RE_ViewportTextures::getDropCount() { return theDropCount; }

RE_ViewportTextures::Viewer *RE_ViewportTextures::find(const void *viewer)
{
    for (Viewer &v : myViewers)
        if (v.key == viewer)
            return &v;
    return nullptr;
}

const RE_ViewportTextures::Viewer *
RE_ViewportTextures::find(const void *viewer) const
{
    for (const Viewer &v : myViewers)
        if (v.key == viewer)
            return &v;
    return nullptr;
}

void RE_ViewportTextures::setWanted(const void *viewer, int count)
{
    if (count < 0)
        count = 0;
    Viewer *v = find(viewer);
    if (!v)
    {
        if (count == 0)
            return;
        myViewers.emplace_back();
        v = &myViewers.back();
        v->key = viewer;
    }
    // Textures already kept stay, so a lower count frees none that a caller may still hold.
    v->wanted = count;
}

void RE_ViewportTextures::forgetViewer(const void *viewer)
{
    for (size_t i = 0; i < myViewers.size(); i++)
        if (myViewers[i].key == viewer)
        {
            // An entry without textures had none to hand out, so forgetting it leaves the count
            // unchanged.
            if (!myViewers[i].textures.empty())
                theDropCount++;
            myViewers.erase(myViewers.begin() + long(i));
            return;
        }
}

int RE_ViewportTextures::getWanted(const void *viewer) const
{
    const Viewer *v = find(viewer);
    return v ? v->wanted : 0;
}

void RE_ViewportTextures::addRequest(const void *requester, int count)
{
    for (Request &r : myRequests)
        if (r.key == requester)
        {
            // A negative count takes requests back: 1 and then -1 leaves a total of 0, which asks
            // for nothing.
            r.count += count;
            return;
        }
    myRequests.push_back({requester, count});
}

int RE_ViewportTextures::getRequestCount(const void *requester) const
{
    for (const Request &r : myRequests)
        if (r.key == requester)
            return r.count;
    return 0;
}

int RE_ViewportTextures::isSnapshotAsked(const void *viewer) const
{
    return getWanted(viewer) > 0 &&
           (getRequestCount(viewer) > 0 || getRequestCount(nullptr) > 0);
}

void RE_ViewportTextures::storeSnapshot(const void *viewer, int x, int y,
                                        int w, int h)
{
    Viewer *v = find(viewer);
    if (!v || v->wanted == 0)
        return;
    if (int(v->textures.size()) >= v->wanted)
    {
        // The oldest snapshot is refilled and becomes the newest.
        std::unique_ptr<RE_OGLTexture> oldest = std::move(v->textures.back());
        // The move left a null pointer in the last place, removed here. With 2 wanted and B, A
        // kept, picture C is copied into A's texture and the order becomes C, B; a holder of A's
        // pointer now sees C.
        v->textures.pop_back();
        oldest->copyFromFramebuffer(x, y, w, h);
        v->textures.insert(v->textures.begin(), std::move(oldest));
    }
    else
    {
        // Newest first: a new snapshot goes to the front too, so that the
        // last texture, the one refilled once the entry is full, is always
        // the oldest.
        v->textures.insert(
            v->textures.begin(),
            std::unique_ptr<RE_OGLTexture>(
                RE_OGLTexture::createFromFramebuffer(x, y, w, h)));
    }
}

RE_OGLTexture *RE_ViewportTextures::getTexture(const void *viewer,
                                               int index) const
{
    const Viewer *v = find(viewer);
    // A null key asks for any viewer: the first that keeps snapshots.
    if (!viewer)
        for (const Viewer &any : myViewers)
            if (!any.textures.empty())
            {
                v = &any;
                break;
            }
    if (!v || v->textures.empty())
        return nullptr;
    if (index < 0)
        index = 0;
    // With 3 kept, index 7 becomes 2, the oldest.
    if (index >= int(v->textures.size()))
        index = int(v->textures.size()) - 1;
    return v->textures[size_t(index)].get();
}

int RE_ViewportTextures::getTextureCount(const void *viewer) const
{
    // A null key is looked up as it stands here, not taken as any viewer as in getTexture.
    const Viewer *v = find(viewer);
    return v ? int(v->textures.size()) : 0;
}
