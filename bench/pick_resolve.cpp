// The hit a pick listener asks a player's view for: one resolve of the
// panel state's pick event over 10 objects of 10^5 triangles each (every
// object's ray tested in its own space against its geometry's ray tree,
// the nearest hit kept), beside Embree 3 on one thread over the same
// triangles in world space and the same rays (rtcIntersect1 into a scene
// of the ten meshes, built once).
//
// The rays run from the eye at (0, 0, 20) through points chosen on the
// objects' grids (four in five) and between them (one in five), so both
// sides answer hits and misses; the counters report how many rays hit and
// how many of them named a different object on the two sides (0 expected).
#include <benchmark/benchmark.h>

#include "bench/bench_grid.h"
#include "bench/bench_objects.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "obj/OBJ_Node.h"
#include "ui/UI_Queue.h"
#include "chop/JEDI_PickEvent.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/ODIN_PanelState.h"
#include "viewer/ODIN_ViewOwner.h"

#ifdef KV_HAVE_EMBREE
#include "bench/bench_embree.h"
#endif

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int theObjects = 10;
// 250 x 200 quads, two triangles each: 10^5 triangles an object.
const int theCols = 250, theRows = 200;
const int theRays = 1000;
const UT_Vector3 theEye(0, 0, 20);

// A grid over x, y in [-1, 1] of the object's space, gently waved in z.
std::unique_ptr<GU_Detail> gridDetail(int seed)
{
    return benchTriangleGrid(theRows, theCols, [seed](int r, int c) {
        const float x = -1 + 2 * float(c) / theCols, y = -1 + 2 * float(r) / theRows;
        const float z = 0.2f * std::sin(3 * x + float(seed)) * std::cos(2 * y);
        return UT_Vector4(x, y, z, 1);
    });
}

// The objects as a view hands them to its states.
class BenchOwner : public ODIN_ViewOwner {
public:
    DM_SceneManager *getSceneManager() override { return scene; }
    void getRecords(std::vector<ODIN_Record> &out) override { out = records; }
    DM_SceneManager *scene = nullptr;
    std::vector<ODIN_Record> records;
};

struct Ray {
    UT_Vector3 org, dir;
};

struct PickScene {
    PickScene()
    {
        OP_Network *objects = project.objects;
        UI_Object::setGlobals(nullptr, &queue, nullptr);
        // Kept for the program's life, as the player keeps its view's.
        scene = new DM_SceneManager();
        scene->makeStandardViews(0, 0);
        scene->setCurrent(scene->findViewport("persp1"));
        owner.scene = scene;
        for (int i = 0; i < theObjects; i++) {
            auto *o = static_cast<OBJ_Node *>(
                objects->createNode("null", ("geo" + std::to_string(i)).c_str()));
            details.push_back(gridDetail(i));
            ODIN_Record r;
            r.object = o;
            r.detail = details.back().get();
            // Two rows of five, a little turned, 3 units apart; object i
            // is scaled by 1.2 and turned by 0.1 i radians about z.
            const float a = 0.1f * float(i), s = 1.2f;
            const float tx = 3.0f * float(i % 5) - 6.0f, ty = i < 5 ? -1.6f : 1.6f;
            r.matrix = UT_Matrix4(s * std::cos(a), s * std::sin(a), 0, 0,
                                  -s * std::sin(a), s * std::cos(a), 0, 0,
                                  0, 0, s, 0, tx, ty, 0, 1);
            owner.records.push_back(r);
        }
        state = std::make_unique<ODIN_PanelState>(&owner, scene);
        // Rays from the eye: four in five through a point of an object's
        // grid, one in five through a point between the objects.
        std::mt19937 g(5);
        std::uniform_real_distribution<float> u(-0.95f, 0.95f);
        for (int i = 0; i < theRays; i++) {
            UT_Vector3 target;
            if (i % 5 != 4) {
                const ODIN_Record &r = owner.records[size_t(i) % theObjects];
                target = UT_Vector3(u(g), u(g), 0) * r.matrix;
            } else {
                target = UT_Vector3(3.0f * float(i % 4) - 4.5f, 0.1f * u(g), 0);
            }
            UT_Vector3 d = target - theEye;
            d.normalize();
            rays.push_back({theEye, d});
        }
        // The ray trees are built by the first pick through each object.
        for (const Ray &r : rays)
            resolve(r);
    }
    // One pick event along the ray resolved as a listener resolves it.
    JEDI_PickEvent resolve(const Ray &ray)
    {
        JEDI_PickEvent ev;
        ev.sender = state.get();
        ev.hitState = CHOP_PICK_UNRESOLVED;
        ev.hitPrimitive = -1;
        const UT_Vector3 near = ray.org + ray.dir * 0.1f, second = near + ray.dir;
        for (int k = 0; k < 3; k++) {
            ev.pickPoint[k] = near(k);
            ev.rayPoint[k] = second(k);
        }
        state->resolve(ev);
        return ev;
    }
    int objectIndex(const OBJ_Node *o) const
    {
        for (size_t i = 0; i < owner.records.size(); i++)
            if (owner.records[i].object == o)
                return int(i);
        return -1;
    }

    BenchObjectProject project;
    UI_Queue queue{64};
    DM_SceneManager *scene = nullptr;
    BenchOwner owner;
    std::vector<std::unique_ptr<GU_Detail>> details;
    std::unique_ptr<ODIN_PanelState> state;
    std::vector<Ray> rays;
};

PickScene &pickScene()
{
    static PickScene *theScene = new PickScene();
    return *theScene;
}

// The object each ray hits first in the view's resolve (-1: none).
std::vector<int> &ourObjects()
{
    static std::vector<int> theHits;
    return theHits;
}

void BM_PanelPickResolve(benchmark::State &state)
{
    PickScene &s = pickScene();
    std::vector<int> &hits = ourObjects();
    hits.assign(s.rays.size(), -1);
    for (auto _ : state)
        for (size_t i = 0; i < s.rays.size(); i++) {
            const JEDI_PickEvent ev = s.resolve(s.rays[i]);
            hits[i] = ev.hitState == CHOP_PICK_HIT ? s.objectIndex(dynamic_cast<const OBJ_Node *>(ev.hitObject)) : -1;
        }
    long n = 0;
    for (int h : hits)
        n += h >= 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.rays.size()));
    state.counters["hits"] = double(n);
    state.counters["rays"] = double(s.rays.size());
    if (n == 0)
        state.SkipWithError("no ray hit an object");
}
BENCHMARK(BM_PanelPickResolve)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_EMBREE

// The ten meshes in world space, one geometry each (its id the object's
// index).
RTCScene embreeScene(RTCDevice device, const PickScene &s)
{
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    for (const ODIN_Record &r : s.owner.records) {
        const GU_Detail &d = *r.detail;
        RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float *v = static_cast<float *>(rtcSetNewGeometryBuffer(
            geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
            d.numPoints()));
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            const UT_Vector3 w = UT_Vector3(p.x(), p.y(), p.z()) * r.matrix;
            for (int k = 0; k < 3; k++)
                v[3 * i + unsigned(k)] = w(k);
        }
        unsigned *ix = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
            geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
            d.numPrimitives()));
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *prim = d.primitive(i);
            for (unsigned k = 0; k < 3; k++)
                ix[3 * i + k] = unsigned(prim->getVertex(k).getPt()->getNum());
        }
        rtcCommitGeometry(geom);
        rtcAttachGeometry(scene, geom);
        rtcReleaseGeometry(geom);
    }
    rtcCommitScene(scene);
    return scene;
}

void BM_EmbreePick(benchmark::State &state)
{
    PickScene &s = pickScene();
    static RTCDevice device = rtcNewDevice("threads=1");
    static RTCScene scene = embreeScene(device, s);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    std::vector<int> hits(s.rays.size(), -1);
    for (auto _ : state)
        for (size_t i = 0; i < s.rays.size(); i++) {
            const Ray &ray = s.rays[i];
            RTCRayHit rh = benchEmbreeRay(ray.org, ray.dir, 1e17f);
            rtcIntersect1(scene, &context, &rh);
            hits[i] = rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1 : int(rh.hit.geomID);
        }
    long n = 0, differ = 0;
    const std::vector<int> &ours = ourObjects();
    for (size_t i = 0; i < hits.size(); i++) {
        n += hits[i] >= 0;
        if (ours.size() == hits.size())
            differ += hits[i] != ours[i];
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.rays.size()));
    state.counters["hits"] = double(n);
    state.counters["rays"] = double(s.rays.size());
    state.counters["objects_differ"] = double(differ);
    if (n == 0)
        state.SkipWithError("no ray hit an object");
}
BENCHMARK(BM_EmbreePick)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
