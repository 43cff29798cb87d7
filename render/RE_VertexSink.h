// Vertex sinks: the table of vertex operations through which drawing code
// sends vertices. The immediate sink calls GL; the recording sink stores
// the vertices of a concave polygon for the tessellator.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <vector>

#include "util/UT_Budget.h"

struct RE_VertexSink
{
    void (*vertex2sv)(const short *);
    void (*vertex2iv)(const int *);
    void (*vertex3sv)(const short *);
    void (*vertex3iv)(const int *);
    void (*vertex2fv)(const float *);
    void (*vertex3fv)(const float *);
    void (*vertex2s)(short, short);
    void (*vertex2i)(int, int);
    void (*vertex2f)(float, float);
    void (*vertex3s)(short, short, short);
    void (*vertex3i)(int, int, int);
    void (*vertex3f)(float, float, float);
    void (*color3sv)(const short *);
    void (*color3fv)(const float *);
    void (*color4fv)(const float *);
    void (*normal3fv)(const float *);
    void (*texCoord2fv)(const float *);
    void (*texCoord3fv)(const float *);
    void (*texCoord4fv)(const float *);
};

RE_VertexSink *REgetImmediateSink();
RE_VertexSink *REgetRecordingSink();

// Triangle strips given as arrays: what a sink receives for each vertex,
// the same operations in the same order for every vertex (ops, opCount of
// them, floats values a vertex), the values of vertex v at values + v *
// floats, and the strips as runs of vertex indices one after the other
// (counts[s] indices for strip s).
struct RE_StripArrays
{
    enum Op : unsigned char { TEX3, COLOR3, COLOR4, NORMAL3, VERTEX3 };
    const unsigned char *ops = nullptr;
    int opCount = 0;
    int floats = 0;
    const float *values = nullptr;
    const unsigned *indices = nullptr;
    const unsigned *counts = nullptr;
    int strips = 0;
};

struct RE_TessVertex
{
    float pos[3];
    float normal[3];
    float color[4];
    float tex[4];
    unsigned char hasNormal;
    unsigned char colorCount;
    unsigned char texCount;
};

struct RE_TessCommand
{
    int op;  // 0 begin, 1 vertex, 2 end
    int arg; // primitive type or vertex index
};

class RE_Tessellator
{
public:
    RE_Tessellator();
    ~RE_Tessellator();
    RE_Tessellator(const RE_Tessellator &) = delete;
    RE_Tessellator &operator=(const RE_Tessellator &) = delete;

    void reset();
    RE_TessVertex &current();
    void addPosition(float x, float y, float z);
    int getVertexCount() const { return myCount; }
    const RE_TessVertex &getVertex(int i) const { return myVertices[size_t(i)]; }
    // Tessellates and draws the recorded polygon; answers the number of
    // vertices handed to the GLU tessellator (0 when it was not used).
    int drawPolygon();
    int getCommandCount() const { return int(myCommands.size()); }
    int getCommandCapacity() const { return int(myCommands.capacity()); }

    // The command list starts at 128 commands and doubles when full, like
    // the vertex buffer: growing by a fixed 128 copied a long polygon's list
    // once per step, a cost quadratic in its length.
    void addCommand(int op, int arg)
    {
        if (myCommands.size() == myCommands.capacity()) {
            myCommands.reserve(std::max<size_t>(128, 2 * myCommands.capacity()));
            countHeld();
        }
        myCommands.push_back({op, arg});
    }
    // The bytes the buffers hold, counted against the memory budget while
    // the tessellator keeps them.
    size_t bytes() const;

private:
    void emit(int i) const;
    void countHeld();

    void *myTess;
    std::vector<RE_TessVertex> myVertices;
    int myCount;
    std::vector<RE_TessCommand> myCommands;
    // The positions handed to GLU (which keeps pointers to them until the
    // polygon ends), grown with the vertex buffer and kept between
    // polygons.
    std::vector<double> myCoords;
    UT_HeldBytes myHeld;
};

RE_Tessellator *REgetTessellator();
