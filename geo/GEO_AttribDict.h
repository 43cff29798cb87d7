// The attribute dictionaries of the 3D detail. The point, vertex and
// primitive dictionaries keep every element's value block in step with the
// layout: adding an attribute grows every block and writes its default,
// destroying one closes the gap, growing one widens it, merging another
// dictionary relays every block. The detail dictionary holds the detail's
// own single value block.
#pragma once

#include "geo/GB_Attribute.h"

#include <functional>
#include <vector>

class GB_ElementList;

class GEO_ElemAttribDict : public GB_AttributeDict {
public:
    explicit GEO_ElemAttribDict(GB_ElementList *elements) : myElements(elements) {}

    int addAttribute(const char *name, int size, int type, const void *def);
    void destroyAttribute(const char *name, int size, int type);
    void destroyAttribute(const char *name, int type);
    int growAttribute(const char *name, int size, int type, int extra);
    void initValues(GB_AttributeData &block) const { fillDefaults(block, 0); }
    virtual void merge(const GB_AttributeDict &src);

    void removeIndexString(const char *name, const char *s);
    void compactIndex(const char *name);
    void fixIndexAttributes();

    // Zeroes the bytes of attribute a (at offset) from oldSize to its size,
    // in its default and in every block: grown texture layers start at zero.
    void zeroGrownBytes(GB_Attribute &a, int offset, int oldSize);

    // Visits the value block of every element of the class.
    virtual void forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const = 0;
    GB_ElementList *elements() const { return myElements; }

protected:
    // Writes the new attribute's default at its offset in every block,
    // after the bytes from there on moved up to make room.
    void openRange(int offset, const GB_Attribute &a);
    void closeRange(int offset, int size, int oldTotal);
    void reallocIfNeeded();
    virtual void afterAdd(GB_Attribute *) {}
    virtual GB_Attribute *placeBefore() const { return nullptr; }
    void remapIndex(int offset, const std::vector<int> &map);

private:
    GB_ElementList *myElements;
};

class GEO_VertexAttribDict;

class GEO_PointAttribDict : public GEO_ElemAttribDict {
public:
    explicit GEO_PointAttribDict(GB_ElementList *points) : GEO_ElemAttribDict(points) {}
    void setSibling(GEO_VertexAttribDict *v) { myVertexDict = v; }
    void forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const override;

protected:
    void afterAdd(GB_Attribute *a) override;
    GB_Attribute *placeBefore() const override;

private:
    GEO_VertexAttribDict *myVertexDict = nullptr;
    // Set while an attribute moves in from the vertices: the guard is the
    // detail's own, so details cooked on other threads never share it.
    bool myMovingIn = false;
};

class GEO_VertexAttribDict : public GEO_ElemAttribDict {
public:
    explicit GEO_VertexAttribDict(GB_ElementList *prims) : GEO_ElemAttribDict(prims) {}
    void setSibling(GEO_PointAttribDict *p) { myPointDict = p; }
    void forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const override;

protected:
    void afterAdd(GB_Attribute *a) override;

private:
    GEO_PointAttribDict *myPointDict = nullptr;
    // Set while an attribute moves in from the points (the detail's own
    // guard, as on the point dictionary).
    bool myMovingIn = false;
};

class GEO_PrimAttribDict : public GEO_ElemAttribDict {
public:
    explicit GEO_PrimAttribDict(GB_ElementList *prims) : GEO_ElemAttribDict(prims) {}
    void forEachBlock(const std::function<void(GB_AttributeData &)> &fn) const override;
};

class GEO_DetailAttribDict : public GB_AttributeDict {
public:
    GEO_DetailAttribDict() {}
    ~GEO_DetailAttribDict() override {}

    GB_AttributeData &getData() { return myData; }
    const GB_AttributeData &getData() const { return myData; }

    int addAttribute(const char *name, int size, int type, const void *def);
    int growAttribute(const char *name, int size, int type, int extra);
    void destroyAttribute(const char *name, int size, int type);
    void destroyAttribute(const char *name, int type);
    // Empties the dictionary and frees the block.
    void clearAll();
    void swapAll(GEO_DetailAttribDict &other)
    {
        swapAttributes(other);
        myData.swap(other.myData);
    }

private:
    GB_AttributeData myData;
};
