// The base of an interface that a library above the geometry base gives
// its primitives besides their geometry class (the utility library's
// operations, caches and queries). GEO_Primitive::castToGUPrimitive hands it
// out, so that the library finds its interface with one virtual call and
// without the geometry base knowing it.
#pragma once

class GEO_PrimitiveInterface {
public:
    virtual ~GEO_PrimitiveInterface() {}
};
