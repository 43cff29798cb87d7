// The arrays the fills of a detail's large meshes are drawn from, kept by
// the renderer of that detail from one draw to the next. A mesh is read
// through the shaded emitter once into the values of its vertices and the
// strips of its column bands, and drawn from them; while its structure,
// its attributes and the emitter stay the same, a later draw takes again
// only what changed: nothing when the detail did not change, and only what
// the points give (positions, normals, and colours or texture coordinates
// kept on points) when the last cook of its node wrote nothing but point
// values (a transform turning it every frame). Main thread only.
#pragma once

#include <memory>
#include <vector>

class GEO_Hull;
class GR_DisplayOption;
class GR_Render;
class GU_DisplayAttribOffsets;
class GEO_Vertex;
class RE_OGLRender;

class GR_MeshArrays {
public:
    GR_MeshArrays();
    ~GR_MeshArrays();
    GR_MeshArrays(const GR_MeshArrays &) = delete;
    GR_MeshArrays &operator=(const GR_MeshArrays &) = delete;

    typedef void (*Emitter)(RE_OGLRender *r, const GEO_Vertex *v,
                            const GU_DisplayAttribOffsets *offsets);
    // Draws the fill of mesh h through emit from the kept arrays, one
    // strip for each column band that passes the thinning test (counter
    // as the strips sent one by one take it), brought up to date first.
    // False, with nothing drawn and the counter untouched, when the arrays
    // cannot stand for the vertices (the render does not reach GL, the
    // emitter sends what a vertex alone does not decide, the mesh is
    // small): the caller sends the vertices.
    bool drawFill(const GEO_Hull *h, GR_Render *r, Emitter emit,
                  const GU_DisplayAttribOffsets *offsets, const GR_DisplayOption *dopt,
                  int &counter);
    // Forgets every mesh.
    void clear();

    // How the last drawFill took its values (tests): 0 read through the
    // emitter, 1 the points' values taken again, 2 kept as they were.
    int lastTake() const { return myLastTake; }

    // Meshes with fewer vertices are sent vertex by vertex.
    static constexpr unsigned theLeastVertices = 1024;
    // The meshes kept at most for one renderer.
    static constexpr size_t theMostMeshes = 8;

    struct Mesh;

private:
    Mesh &meshFor(const GEO_Hull *h);

    std::vector<std::unique_ptr<Mesh>> myMeshes;
    unsigned myUse = 0;
    int myLastTake = -1;
};
