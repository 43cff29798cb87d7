// Bone capture data in memory: the capture regions, and a table of (region,
// weight) pairs per captured point sorted by point number, with their
// conversion to and from the detail's capture attributes and the reading
// of capture weight files.
#pragma once

#include "io/VFS_Open.h"
#include "math/UT_Matrix4.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class GEO_Detail;
class GB_PointGroup;

class GEO_CaptureRegion {
public:
    GEO_CaptureRegion() { xform.identity(); }
    int operator==(const GEO_CaptureRegion &o) const;


    std::string name;
    UT_Matrix4 xform;
    float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    int owner = -1;
    int id = 0;
};

class GEO_CaptureData {
public:
    GEO_CaptureData() {}
    virtual ~GEO_CaptureData() {}

    void setSize(int rows, int regions, int pairs);
    void findPoint(int point, int &found, int &row) const;
    void insertPointRow(int row, int point);
    // Makes empty rows for the points (ascending, each once) the table does
    // not have yet, in one pass over the table however many there are:
    // while rows are left, as insertPointRow would one by one.
    void insertPointRows(const std::vector<int> &points);
    void setWeight(int point, int region, float weight);
    void removeWeight(int point, int region);
    int numWeights(int point) const;
    int getWeight(int point, int j, int &region, float &weight) const;

    int addRegion(int owner, const char *name, int id, const UT_Matrix4 &xform, float p2,
                  float p3, float p0, float p1);
    int insertRegion(unsigned index);
    int findRegion(const char *name, int id) const;
    int findRegionByOwner(int owner, int id) const;
    void removeRegion(int index);
    int numRegions() const { return int(myRegions.size()); }
    const GEO_CaptureRegion &region(int i) const { return myRegions[size_t(i)]; }

    // Both answer 0 when the memory budget refuses a region's path: the
    // refusal is on the error stack, and the detail keeps no capture
    // attributes (a partial table would pair points with wrong regions).
    int save(GEO_Detail &gdp) const;
    int saveRegions(GEO_Detail &gdp) const;
    int saveWeights(GEO_Detail &gdp) const;
    int load(const GEO_Detail &gdp, const GB_PointGroup *group);
    int loadRegions(const GEO_Detail &gdp);
    int loadWeights(const GEO_Detail &gdp, const GB_PointGroup *group);
    // Reads a weight file through the data door with the caller's access.
    // With points at 0 or more, records of point numbers from points on
    // (not points of the geometry) change nothing. A text file answers the
    // number of lines read, or minus the number of the line that stops it
    // (no four fields, or a region that is not kept); 0 when it cannot be
    // opened.
    int loadFile(const char *fileName,
                 const VFS_Access &access = VFS_Access::trusted(), int points = -1);
    int loadWeightFile(std::istream &is, int binary, int points = -1);

    int usedRows() const { return myUsed; }
    int tableRows() const { return myRows; }
    int tablePairs() const { return (myCols - 1) / 2; }
    float entry(int row, int col) const { return myTable[size_t(row) * size_t(myCols) + size_t(col)]; }

    // The most rows a table grows to when points beyond its size arrive.
    static const int theMaxRows = 1 << 24;

private:
    float &at(int row, int col) { return myTable[size_t(row) * size_t(myCols) + size_t(col)]; }
    void addPairColumns();
    void dropLastPair();

    std::vector<GEO_CaptureRegion> myRegions;
    std::vector<float> myTable;
    int myRows = 0;
    int myCols = 3;
    int myUsed = 0;
};

// Floats of one region's record in "pCaptData": the matrix, then the four
// shape values of its tube at the capture.
constexpr int GEO_CAPTURE_REGION_FLOATS = 20;
// Whether the record of region k lies wholly within a "pCaptData" of size
// bytes: reckoned in 64 bits, since a synth's table may name more regions
// than an int's count of bytes.
bool GEOcaptureRegionFits(int64_t k, int64_t size);
void GEOgetCaptureRegionData(const float *pCaptData, int k, UT_Matrix4 &xform, float &p2,
                             float &p3, float &p1, float &p0);
void GEOgetCaptureWeight(const float *pCapt, int j, int &region, float &weight);
// Reads lines of at most size - 1 characters until one that is neither
// empty nor a "#" comment; the number of lines read, 0 on a read failure.
int GEOcaptureReadLine(std::istream &is, char *buf, int size);
