// Rigid-body collision: two bodies of 10^4 triangles each (a bumpy sphere
// of 50 x 100 quads, split in two), the second turned and moved so that
// the surfaces cross over a wide band.
//   tree build: ours (oriented boxes over the triangle array) against
//     FCL's BVHModel<OBB> over the same triangles;
//   contact query: ours (every contact to a counting callback) against
//     FCL's collide with contacts asked for (all of them); Bullet's
//     btGImpactMeshShape pair test is reported beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/deform/GU_RBDGeometry.h"

#ifdef KV_HAVE_FCL
#include <fcl/narrowphase/collision.h>
#include <fcl/geometry/bvh/BVH_model.h>
#endif
#ifdef KV_HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

// These count quads. There are 51 rings of 100 points, 5,100 in all, and 50 x 100 x 2 = 10,000
// triangles.
const int ROWS = 50, COLS = 100;

struct Mesh {
    std::vector<float> xyz;  // points
    std::vector<int> tris;   // three point indices each
};

// Builds the body ring by ring from pole to pole, with point r * COLS + c at ring r and column c.
// The index arithmetic below depends on that order.
Mesh bumpySphere()
{
    Mesh m;
    // The end rings are included, hence <=. Their sin(v) is practically zero, so the 100 points of
    // each gather at a pole, and one triangle of every quad touching it has almost no area.
    for (int r = 0; r <= ROWS; r++) {
        const double v = M_PI * r / ROWS;
        for (int c = 0; c < COLS; c++) {
            const double u = 2 * M_PI * c / COLS;
            // The radius runs between 0.95 and 1.05. The whole number 7 makes the bumps meet
            // smoothly where u wraps round.
            const double rad = 1.0 + 0.05 * std::sin(7 * u) * std::sin(5 * v);
            m.xyz.push_back(float(rad * std::sin(v) * std::cos(u)));
            m.xyz.push_back(float(rad * std::sin(v) * std::sin(u)));
            m.xyz.push_back(float(rad * std::cos(v)));
        }
    }
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++) {
            // The modulo closes the ring without repeating a column of points: at r = 0, c = 99
            // the corners are a = 99, b = 0, d = 199 and e = 100.
            const int a = r * COLS + c, b = r * COLS + (c + 1) % COLS;
            const int d = a + COLS, e = b + COLS;
            m.tris.insert(m.tris.end(), {a, b, e, a, e, d});
        }
    return m;
}

// Appends the points in mesh order, so that pts can be indexed directly by the triangle indices.
void toDetail(const Mesh &m, GU_Detail &d)
{
    std::vector<GEO_Point *> pts;
    for (size_t i = 0; i < m.xyz.size(); i += 3) {
        pts.push_back(d.appendPoint());
        pts.back()->setPos(UT_Vector4(m.xyz[i], m.xyz[i + 1], m.xyz[i + 2], 1));
    }
    for (size_t t = 0; t < m.tris.size(); t += 3) {
        // Each vertex is set to an existing point, so neighbouring triangles share points and the
        // detail holds 5,100 of them instead of 30,000.
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 0);
        for (unsigned k = 0; k < 3; k++)
            p->getVertex(k).setPt(pts[size_t(m.tris[t + k])]);
    }
}

// The second body's placement: a turn of 0.5 about (1, 1, 0) and a move
// of 1.2 along x (row-vector rule for ours).
void placement(float rot[9], float pos[3])
{
    // The turn goes through a unit quaternion, hence the half angle. Dividing s by sqrt(2)
    // normalises the axis (1, 1, 0), so x * x + y * y + w * w is 1. The nine values are stored row
    // by row for column vectors.
    const double a = 0.5, s = std::sin(a / 2), w = std::cos(a / 2);
    const double x = s / std::sqrt(2.0), y = x, z = 0;
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                         2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; i++)
        rot[i] = float(r[i]);
    // The offset also has 0.1 in y. The centres end up about 1.2 apart, less than the sum of the
    // two radii of about 1, so the surfaces cross.
    pos[0] = 1.2f;
    pos[1] = 0.1f;
    pos[2] = 0.0f;
}

// Built once and shared, so every library works on identical triangles.
const Mesh &mesh()
{
    static const Mesh m = bumpySphere();
    return m;
}

// Ignores the contact itself and only counts. The data pointer must be the address of a long, as
// BM_Collide_Ours passes.
void countContact(const UT_Vector3 *, const UT_Vector3 *, const UT_Vector3 *, const UT_Vector3 *,
                  int, int, int, void *data)
{
    ++*static_cast<long *>(data);
}

void BM_TreeBuild_Ours(benchmark::State &state)
{
    GU_Detail d;
    toDetail(mesh(), d);
    GU_RBDGeometry g;
    // This has to come first, since it makes the triangle array. The loop then repeats only the
    // tree over that array.
    g.build(d, 1.0f);
    for (auto _ : state) {
        g.buildTree();
        benchmark::DoNotOptimize(g.root());
    }
    state.counters["triangles"] = g.count();
}
BENCHMARK(BM_TreeBuild_Ours)->Unit(benchmark::kMillisecond);

// The whole build from a detail: copy, triangulation, triangle array and
// tree.
void BM_BuildFromDetail_Ours(benchmark::State &state)
{
    GU_Detail d;
    toDetail(mesh(), d);
    GU_RBDGeometry g;
    for (auto _ : state) {
        // The same geometry object is built again each time, so this also covers replacing the
        // earlier contents.
        g.build(d, 1.0f);
        benchmark::DoNotOptimize(g.root());
    }
}
BENCHMARK(BM_BuildFromDetail_Ours)->Unit(benchmark::kMillisecond);

void BM_Collide_Ours(benchmark::State &state)
{
    GU_Detail d;
    toDetail(mesh(), d);
    GU_RBDGeometry a, b;
    // Both bodies come from one detail and differ only in the placement given to collide.
    a.build(d, 1.0f);
    b.build(d, 1.0f);
    float r[9], p[3];
    placement(r, p);
    UT_Matrix3 rot1, rot2(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    rot1.identity();
    // Ours places by p·rot + pos: the transpose of the column-vector turn.
    UT_Matrix3 rot2t(r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]);
    long contacts = 0;
    for (auto _ : state) {
        // Reset for each query, so the counter reports the contacts of one query and not a running
        // total.
        contacts = 0;
        a.collide(b, rot1, rot2t, UT_Vector3(0, 0, 0), UT_Vector3(p[0], p[1], p[2]), countContact,
                  0.0f, &contacts);
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = double(contacts);
}
BENCHMARK(BM_Collide_Ours)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_FCL
typedef fcl::BVHModel<fcl::OBB<float>> FclModel;

// FCL needs this order: beginModel with the triangle and point counts, then the data, then
// endModel, which builds the box tree.
void fillFcl(FclModel &model)
{
    const Mesh &m = mesh();
    std::vector<fcl::Vector3<float>> pts;
    for (size_t i = 0; i < m.xyz.size(); i += 3)
        pts.emplace_back(m.xyz[i], m.xyz[i + 1], m.xyz[i + 2]);
    std::vector<fcl::Triangle> tris;
    for (size_t t = 0; t < m.tris.size(); t += 3)
        tris.emplace_back(size_t(m.tris[t]), size_t(m.tris[t + 1]), size_t(m.tris[t + 2]));
    model.beginModel(int(tris.size()), int(pts.size()));
    model.addSubModel(pts, tris);
    model.endModel();
}

void BM_TreeBuild_FclObb(benchmark::State &state)
{
    for (auto _ : state) {
        // The timed part covers filling the point and triangle vectors as well as FCL's own build.
        FclModel model;
        fillFcl(model);
        benchmark::DoNotOptimize(model.getNumBVs());
    }
}
BENCHMARK(BM_TreeBuild_FclObb)->Unit(benchmark::kMillisecond);

void BM_Collide_FclObb(benchmark::State &state)
{
    auto a = std::make_shared<FclModel>(), b = std::make_shared<FclModel>();
    fillFcl(*a);
    fillFcl(*b);
    float r[9], p[3];
    placement(r, p);
    fcl::Transform3<float> tb = fcl::Transform3<float>::Identity();
    fcl::Matrix3<float> rm;
    // FCL turns column vectors, so r goes in without the transpose used in BM_Collide_Ours.
    // Copying by element avoids depending on the matrix's storage order.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rm(i, j) = r[3 * i + j];
    tb.linear() = rm;
    tb.translation() = fcl::Vector3<float>(p[0], p[1], p[2]);
    fcl::CollisionObject<float> oa(a, fcl::Transform3<float>::Identity()), ob(b, tb);
    // Asks for full contact data, up to 1,000,000 contacts. A larger result would be cut off at
    // that number.
    fcl::CollisionRequest<float> request(1000000, true);
    fcl::CollisionResult<float> result;
    for (auto _ : state) {
        // Without this, contacts from earlier iterations would stay in the result and count
        // towards the limit.
        result.clear();
        fcl::collide(&oa, &ob, request, result);
        benchmark::DoNotOptimize(result.numContacts());
    }
    state.counters["contacts"] = double(result.numContacts());
}
BENCHMARK(BM_Collide_FclObb)->Unit(benchmark::kMillisecond);
#endif

#ifdef KV_HAVE_BULLET
// Counts the contact points Bullet reports. These need not match triangle pairs one for one, so
// the contact counters of the libraries can differ.
struct BulletCount : btCollisionWorld::ContactResultCallback {
    long count = 0;
    btScalar addSingleResult(btManifoldPoint &, const btCollisionObjectWrapper *, int, int,
                             const btCollisionObjectWrapper *, int, int) override
    {
        count++;
        return 0;
    }
};

void BM_Collide_BulletGImpact(benchmark::State &state)
{
    const Mesh &m = mesh();
    // Bullet keeps pointers into these buffers and does not copy them, which works because mesh()
    // is static. The strides are in bytes, and the cast needs btScalar to be float.
    btTriangleIndexVertexArray array(int(m.tris.size() / 3), const_cast<int *>(m.tris.data()),
                                     3 * sizeof(int), int(m.xyz.size() / 3),
                                     const_cast<btScalar *>(
                                         reinterpret_cast<const btScalar *>(m.xyz.data())),
                                     3 * sizeof(float));
    btGImpactMeshShape sa(&array), sb(&array);
    // GImpact shapes need their bounds and box tree brought up to date before the first query.
    sa.updateBound();
    sb.updateBound();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btGImpactCollisionAlgorithm::registerAlgorithm(&dispatcher);
    // The pair test asks for the closest-points algorithms: GImpact's too.
    static btGImpactCollisionAlgorithm::CreateFunc createGImpact;
    // Registered in both orders, so that GImpact is found whether it is the first or the second
    // shape. The dispatcher keeps the pointer, and the static object outlives it.
    for (int i = 0; i < MAX_BROADPHASE_COLLISION_TYPES; i++) {
        dispatcher.registerClosestPointsCreateFunc(GIMPACT_SHAPE_PROXYTYPE, i, &createGImpact);
        dispatcher.registerClosestPointsCreateFunc(i, GIMPACT_SHAPE_PROXYTYPE, &createGImpact);
    }
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    float r[9], p[3];
    placement(r, p);
    btCollisionObject oa, ob;
    oa.setCollisionShape(&sa);
    ob.setCollisionShape(&sb);
    btTransform tb;
    // btMatrix3x3 takes its elements row by row and turns column vectors, so r is passed
    // unchanged.
    tb.setBasis(btMatrix3x3(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]));
    tb.setOrigin(btVector3(p[0], p[1], p[2]));
    ob.setWorldTransform(tb);
    long contacts = 0;
    for (auto _ : state) {
        // A new callback for each query starts its count at zero. The two objects are handed over
        // directly and need not be added to the world.
        BulletCount cb;
        world.contactPairTest(&oa, &ob, cb);
        contacts = cb.count;
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = double(contacts);
}
BENCHMARK(BM_Collide_BulletGImpact)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
