// The pick event of the player's 3D views: what the mouse does over a
// viewport (and, at every time step, where it rests), sent to every pick
// listener of the process-wide callback list. A listener that wants the
// object under the mouse calls the event's resolver, which casts the ray
// through the scene at that moment and fills the hit fields. The record
// lives with the channel operators that listen to picks; the viewers above
// them send it.
#pragma once

class OP_Node;

// Hit states of a pick event.
enum CHOP_PickHitState {
    CHOP_PICK_UNRESOLVED = -1,
    CHOP_PICK_NO_HIT = 0,
    CHOP_PICK_HIT = 1
};

struct JEDI_PickEvent {
    typedef void (*Resolver)(void *data, JEDI_PickEvent *event);

    int viewerId = 0;
    // The viewport the event comes from (its panel state, as an identity),
    // and the viewer node showing it (null when the view belongs to no
    // node).
    const void *sender = nullptr;
    OP_Node *viewerNode = nullptr;
    int leftButton = 0;
    int middleButton = 0;
    int rightButton = 0;
    // Pixels from the viewport's lower left corner.
    int x = 0;
    int y = 0;
    int inside = 0;
    // x and y over the view rectangle's width and height.
    float u = 0;
    float v = 0;
    // The pick point in view space; divided by minus its depth in a
    // perspective view.
    float planeX = 0;
    float planeY = 0;
    // The point under the mouse on the near plane (world space).
    float pickPoint[3] = {0, 0, 0};
    int hitState = CHOP_PICK_UNRESOLVED;
    // The object hit (an object node).
    OP_Node *hitObject = nullptr;
    float hitPosition[3] = {0, 0, 0};
    float hitU = 0;
    float hitV = 0;
    int hitPrimitive = -1;
    Resolver resolver = nullptr;
    void *resolverData = nullptr;
    // A second point of the same ray.
    float rayPoint[3] = {0, 0, 0};

    // Fills the hit fields, once: a resolved event stays as it is.
    void resolve()
    {
        if (resolver)
            resolver(resolverData, this);
    }
};
