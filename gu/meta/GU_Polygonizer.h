// Polygonises an implicit surface: a scalar function is sampled on a
// regular grid over a box, the crossings of the surface with the grid edges
// are found by false position, and closed polygons are chained cell by cell
// through them. A point is inside where the function is above 0, outside
// where it is 0, negative or not a number. Subclasses fill in the hooks to
// evaluate whole layers themselves and to carry data to the new geometry.
#pragma once

#include "math/UT_Vector3.h"

#include <functional>
#include <vector>

class GEO_Point;
class GEO_Primitive;
class GEO_PrimPoly;
class GU_Detail;
class UT_BoundingBox;
class UT_Interrupt;

// One grid sample. The crossings on its three edges (towards +x, +y and
// +z) are kept by the polygonizer beside the samples.
struct GU_PolygonizerSample {
    float pos[3] = {0, 0, 0};
    float value = 0;
    void *user = nullptr; // free for subclasses

    UT_Vector3 position() const { return UT_Vector3(pos[0], pos[1], pos[2]); }
};

class GU_Polygonizer {
public:
    using FieldFunction = std::function<float(const UT_Vector3 &)>;
    using SampleFunction = std::function<float(GU_PolygonizerSample &)>;

    // The largest number of samples in one layer; a sweep asking for more
    // makes nothing (divisions from a synth could otherwise ask for a layer
    // of gigabytes).
    static const long MAX_LAYER_SAMPLES = 1L << 24;

    class Kept;
    // With kept storage, the polygonizer takes its layers from it and gives
    // them back when it goes.
    explicit GU_Polygonizer(Kept *kept = nullptr);
    virtual ~GU_Polygonizer();

    GU_Polygonizer(const GU_Polygonizer &) = delete;
    GU_Polygonizer &operator=(const GU_Polygonizer &) = delete;

    // A null centre function means the field function.
    void setFunctions(FieldFunction field, FieldFunction centre = nullptr,
                      SampleFunction sample = nullptr);
    // The caller's field for both roles, used where it is: a sweep copies
    // no function (a copy of a function carrying more than two words
    // allocates). It must outlive the sweeps.
    void setField(const FieldFunction &field);

    // Appends the crossing points and closed polygons of the surface over
    // box to detail; division counts below 3 become 3. Polls interrupt
    // (null: does not poll).
    void polygonize(GU_Detail *detail, const UT_BoundingBox &box, int nx, int ny, int nz,
                    UT_Interrupt *interrupt);

    // Whether the last sweep stopped before its end (interrupted, stopped
    // by the frame's budget, or refused by the memory budget): the surface
    // it left is not whole.
    bool stopped() const { return myStopped; }

    int divisionsX() const { return myNx; }
    int divisionsY() const { return myNy; }
    int divisionsZ() const { return myNz; }

protected:
    virtual void beginEdge(GU_PolygonizerSample *, GU_PolygonizerSample *, int) {}
    virtual void beginCell(GU_PolygonizerSample **) {}
    virtual void pointCreated(GEO_Point *) {}
    virtual void setPointData(GEO_Point *, unsigned char *) {}
    virtual int getDataSize() { return 0; }
    virtual void polygonDone(GEO_PrimPoly *) {}
    virtual void layerStart(int, int, float, GU_PolygonizerSample *) {}
    virtual void layerDone(int, int, GU_PolygonizerSample *) {}
    // A hook that cannot evaluate its layer (its memory would pass the
    // budget) ends the sweep before the layer's crossings are made.
    void refuseSweep() { myRefused = myStopped = true; }

    float myDx, myDy, myDz;

private:
    // A layer of samples with what the sweep keeps per sample: the inside
    // flags packed one byte a sample (the sweep tests every cell's corners,
    // and most cells are all in or out), the crossing points of the three
    // edges, and the carried data of each edge's crossing.
    struct Layer {
        std::vector<GU_PolygonizerSample> samples;
        std::vector<unsigned char> inside;
        std::vector<GEO_Point *> points; // three a sample, by axis
        std::vector<unsigned char> data; // three blocks of myDataSize a sample
        unsigned char *edgeData(size_t k, int axis, int size)
        {
            return size ? data.data() + (k * 3 + size_t(axis)) * size_t(size) : nullptr;
        }
    };

public:
    // Layer arrays that outlive a polygonizer, owned by a caller that
    // sweeps again and again (an operator across its cooks, a viewer's
    // build across its clusters): the next polygonizer given them reuses
    // their memory, so warm sweeps allocate nothing.
    class Kept {
    public:
        Kept() = default;
        Kept(const Kept &) = delete;
        Kept &operator=(const Kept &) = delete;

    private:
        friend class GU_Polygonizer;
        std::vector<Layer> myLayers;
    };

private:
    void takeLayer(Layer &layer);
    void keepLayer(Layer &layer);

    void evaluateLayer(Layer &layer, float z);
    void layerCrossings(GU_Detail *gdp, Layer &layer);
    void makeCrossing(GU_Detail *gdp, Layer &layer, size_t k, GU_PolygonizerSample &s1, int axis);
    void polygonizeCells(GU_Detail *gdp);
    // Builds count polygons of a cell, of the sizes given, on the crossings
    // of edges (corner * 3 + axis): corner k is sample index[k] of layer A
    // or B by k's lowest bit. False when a polygon could not be made.
    bool buildCellPolygons(GU_Detail *gdp, const size_t *index, int count,
                           const unsigned char *sizes, const unsigned char *edges);

    int myNx, myNy, myNz;
    Layer myLayerA, myLayerB;
    int myDataSize;
    bool myStopped = false;
    bool myRefused = false;
    Kept *myKept = nullptr;
    FieldFunction myField, myCentre;
    SampleFunction mySample;
    // The functions the sweeps call: the two above, or the caller's.
    const FieldFunction *myFieldCall = nullptr, *myCentreCall = nullptr;
};

// Appends the surface of field over box to into, as GU_Detail::polygonize
// does, reusing the layers of kept (none: fresh ones). The first new
// primitive, or null when none was made.
GEO_Primitive *GUpolygonize(GU_Detail &into, const GU_Polygonizer::FieldFunction &field,
                            const UT_BoundingBox &box, int nx, int ny, int nz,
                            GU_Polygonizer::Kept *kept, UT_Interrupt *interrupt);
