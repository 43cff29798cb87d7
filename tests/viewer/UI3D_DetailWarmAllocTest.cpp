// A lit detail drawn frame after frame, as a view's scene draws it (its
// lights added and removed, its material applied and let go), allocates
// nothing of its own once warm: kept in a display list, and cooked again in
// place every frame. Only the program's own heap calls are counted (its
// global operator new): the GL driver's calls to the C library are its own.
#include "viewer/UI3D_Scene.h"

#include "geo/GEO_PrimPoly.h"
#include "gr/GR_ViewState.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Vector4.h"
#include "render/RE_OGLRender.h"
#include "tests/render/RE_TestContext.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_SANITIZED_BUILD 1
#endif
#endif

namespace {

// Unused where a sanitizer owns the allocator and the counter is left out.
[[maybe_unused]] volatile bool theCounting = false;
[[maybe_unused]] volatile long theCount = 0;

} // namespace

#ifndef KV_SANITIZED_BUILD
void *operator new(size_t n)
{
    if (theCounting)
        theCount = theCount + 1;
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Not inlined: the compiler would take the free inlined into a new
// expression's clean-up for a mismatched release.
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }

__attribute__((noinline)) void operator delete(void *p, size_t) noexcept { std::free(p); }
#endif

namespace {

class UI3D_DetailWarmAllocTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UI_Object::setGlobals(nullptr, &myQueue, theRender);
        testing::internal::CaptureStderr();
        myManager.reset(new UI_Manager(&myQueue, theRender));
        testing::internal::GetCapturedStderr();
        theRender->setContext(theWindow, 1);
        feel.reset(new UI3D_SceneFeel());
        feel->setPaneSize(100, 100);
        GR_ViewState &vs = feel->getViewState();
        vs.block().t.assign(0, 0, 5);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
        vs.setDisplayMode(2);
    }
    void TearDown() override
    {
        feel.reset();
        myManager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UI3DresetDetailState();
        kvtest::RenderContextTest::TearDown();
    }
    // One frame of the pane, ended as the viewport ends it: its materials
    // and lights let go.
    void frame(UI3D_Detail &d)
    {
        UI3D_SceneLook *look = feel->getSceneLook();
        look->renderBackground(theRender, 0, 0, 100, 100, 0);
        d.setDrawView(&feel->getViewState());
        d.render(theRender, 0, 0, 100, 100, nullptr);
        d.setDrawView(nullptr);
        look->renderForeground(theRender, 0, 0, 100, 100, 0);
        theRender->releaseAppliedMaterials();
        theRender->removeAllLights();
    }

    UI_Queue myQueue{256};
    std::unique_ptr<UI_Manager> myManager;
    std::unique_ptr<UI3D_SceneFeel> feel;
};

TEST_F(UI3D_DetailWarmAllocTest, WarmFramesOfALitDetailAllocateNothingOfTheirOwn)
{
#ifdef KV_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer owns operator new";
#else
    struct Case {
        const char *what;
        bool moving; // cooked again in place every frame
    } cases[] = {{"kept in a list", false}, {"cooked again in place", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail gdp;
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 4, 0, 1);
        const float xy[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (unsigned k = 0; k < 4; k++)
            p->getVertex(k).getPt()->setPos(UT_Vector4(xy[k][0], xy[k][1], 0, 1));
        UI3D_Detail d;
        d.setDetail(&gdp);
        long counted = 0;
        for (int i = 0; i < 10; i++) {
            if (c.moving) {
                gdp.bumpCookCount();
                for (unsigned k = 0; k < 4; k++)
                    gdp.point(k)->getPos().x() = xy[k][0] + (i % 2 ? 0.1f : -0.1f);
            }
            if (i >= 5) {
                theCount = 0;
                theCounting = true;
            }
            frame(d);
            theCounting = false;
            if (i >= 5)
                counted += theCount;
        }
        EXPECT_EQ(counted, 0);
        EXPECT_EQ(d.getListsMade(), c.moving ? 0 : 1);
        // The head light lit it.
        const std::vector<unsigned char> at = pixel(50, 50);
        EXPECT_GT(int(at[0]) + at[1] + at[2], 0);
    }
#endif
}

} // namespace
