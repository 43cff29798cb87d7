// The process-wide registry through which a viewer publishes recent
// snapshots of its viewport as textures, for materials and composite
// operators that show another viewer's picture. Viewers and requesters are
// opaque keys.
#pragma once

#include <memory>
#include <vector>

class RE_OGLTexture;

class RE_ViewportTextures
{
public:
    static RE_ViewportTextures *getInstance();
    ~RE_ViewportTextures();

    // The number of snapshots the viewer keeps (negative: 0); an entry is
    // made only for a count other than 0.
    void setWanted(const void *viewer, int count);
    // Drops the viewer's entry and its snapshots (the viewer is gone).
    void forgetViewer(const void *viewer);
    // How many times snapshots have been dropped in this process (the
    // registry reset for tests included): a holder of a snapshot handed
    // out before the count changed may hold a freed texture.
    static unsigned getDropCount();
    int getWanted(const void *viewer) const;
    // Adds count to the requester's total.
    void addRequest(const void *requester, int count);
    int getRequestCount(const void *requester) const;
    // Whether a snapshot of the viewer would be read: the viewer keeps
    // some, and a requester asks for this viewer's pictures or for any
    // viewer's (a null requester). Copying the frame buffer into a texture
    // is dear with a software renderer, so a picture nobody shows is not
    // taken.
    int isSnapshotAsked(const void *viewer) const;
    // Copies the region of the frame buffer into the viewer's newest
    // snapshot: a new texture while fewer than the wanted number are kept,
    // else the oldest one is refilled and moved to the front.
    void storeSnapshot(const void *viewer, int x, int y, int w, int h);
    // The snapshot at index (newest first; clamped to those kept); null
    // when the viewer keeps none. A null viewer stands for any viewer: the
    // first that keeps snapshots.
    RE_OGLTexture *getTexture(const void *viewer, int index) const;
    int getTextureCount(const void *viewer) const;

    // Every entry and texture dropped (tests only).
    static void resetForTest();

private:
    RE_ViewportTextures() = default;
    struct Viewer
    {
        std::vector<std::unique_ptr<RE_OGLTexture>> textures;
        const void *key = nullptr;
        int wanted = 0;
    };
    struct Request
    {
        const void *key;
        int count;
    };
    Viewer *find(const void *viewer);
    const Viewer *find(const void *viewer) const;

    std::vector<Viewer> myViewers;
    std::vector<Request> myRequests;
};
