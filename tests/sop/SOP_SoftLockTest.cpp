// Soft locks of surface operators: the stored records ("slock" text,
// "bslock" binary, packed by tests/sop/softlock_ref.py), the SOP flags
// ("sopflags", the "SOP_Node" packet), replaying modelling changes on
// later cooks, warnings 57 and 58, and locked nodes loaded with a project.
#include "sop/SOP_SoftLock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "op/OP_NodeFlags.h"
#include "sop/SOP_Node.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"

namespace {

using soptest::SopFixture;

// The binary fixtures the reference script packs, by file name.
std::map<std::string, std::string> softLockFixtures()
{
    kvtest::ScratchDir dir;
    std::map<std::string, std::string> out;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/sop/softlock_ref.py' '" + dir.path() +
                           "'") != 0)
        return out;
    for (const char *name :
         {"two.bslock", "short.bslock", "negative.bslock", "badpoint.bslock",
          "move1.bslock", "flags.bsop", "unknown.bsop", "noend.bsop"}) {
        std::string bytes;
        if (kvtest::readFile(dir.file(name), bytes))
            out[name] = bytes;
    }
    return out;
}

std::string records(const SOP_SoftLockData &d)
{
    std::ostringstream s;
    for (size_t i = 0; i < d.getOffsets().size(); i++) {
        const UT_Vector4 &o = d.getOffsets()[i];
        s << d.getPointNumbers()[i] << ":" << o.x() << "," << o.y() << ","
          << o.z() << "," << o.w() << " ";
    }
    return s.str();
}

TEST(SOP_SoftLockDataTest, StoredRecordsAsTheyReadOrFail)
{
    kvtest::wireModules();
    const std::map<std::string, std::string> bin = softLockFixtures();
    ASSERT_EQ(bin.size(), 8u);
    struct Case {
        const char *what;
        int binary;
        std::string body;
        int result;
        int points, prims;
        const char *records;
        // A failed read that still keeps what it read before the failure.
        bool keeps = false;
    } cases[] = {
        {"zero offset dropped", 0, "soft\n1\ncounts\n5 1\n7 0 0 0 0\n", 0, 5, 1, ""},
        {"x = 0.5 kept", 0, "soft\n1\ncounts\n5 1\n7 0.5 0 0 0\n", 0, 5, 1,
         "7:0.5,0,0,0 "},
        {"below the tolerance dropped", 0, "s\n1\nc\n5 1\n3 0.000009 -0.000009 0 0\n", 0,
         5, 1, ""},
        {"tabs and blanks separate", 0, "s\n1\nc\n\t5\t1\n2\t0 1\t0 0\n", 0, 5, 1,
         "2:0,1,0,0 "},
        // Besides lines of another field count, an offset that is no number
        // ("nan") and a negative point number are passed over too: replayed,
        // the first would make the point's position no number, and the
        // second names no point.
        {"lines of other shapes skipped", 0,
         "s\n1\nc\n5 1\n1 2 3\n4 1 x 0 0\n4 nan 0 0 0\n-2 1 0 0 0\n3 0 0 1 0\n", 0, 5,
         1, "3:0,0,1,0 "},
        {"format line of two fields", 0, "s\n1 2\nc\n5 1\n", 3, 0, 0, ""},
        {"format line not a number", 0, "s\nx\nc\n5 1\n", 3, 0, 0, ""},
        {"counts line of one field", 0, "s\n1\nc\n5\n1 1 0 0 0\n", 3, 0, 0, ""},
        {"entry ends early", 0, "s\n1\n", 3, 0, 0, ""},
        {"binary, zero dropped", 1, bin.at("two.bslock"), 0, 5, 1, "2:0.5,0,0,0 "},
        // The entry ends after its first record: that one stays.
        {"binary, count past the bytes", 1, bin.at("short.bslock"), 3, 5, 1, "1:1,0,0,0 ",
         true},
        {"binary, negative count", 1, bin.at("negative.bslock"), 3, 0, 0, ""},
        {"binary, negative point skipped", 1, bin.at("badpoint.bslock"), 0, 5, 1,
         "3:0,2,0,0 "},
        {"binary, header cut", 1, bin.at("two.bslock").substr(0, 10), 3, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        SOP_SoftLockData d;
        std::istringstream in(c.body);
        EXPECT_EQ(d.load(in, c.binary, (long long)c.body.size()), c.result);
        EXPECT_EQ(UTgetErrorSeverity() >= UT_SEVERITY_ERROR, c.result != 0);
        if (c.result != 0 && !c.keeps)
            continue;
        EXPECT_EQ(d.getPointCount(), c.points);
        EXPECT_EQ(d.getPrimitiveCount(), c.prims);
        EXPECT_EQ(records(d), c.records);
        EXPECT_EQ(d.getBase(), nullptr);
    }
    UTgetErrorManager()->clearErrors();
    // An entry is read no further than its length.
    SOP_SoftLockData d;
    std::istringstream in("s\n1\nc\n5 1\n2 1 0 0 0\n3 1 0 0 0\n");
    EXPECT_EQ(d.load(in, 0, 20), 0);
    EXPECT_EQ(records(d), "2:1,0,0,0 ");
}

class SOP_SoftLockTest : public SopFixture {
protected:
    // A line of five points from (0, 0, 0) to (4, 0, 0).
    SOP_Node *line()
    {
        SOP_Node *l = make("line");
        l->setFloat("pb", 4, 0, 0);
        l->setInt("points", 5, 0, 0);
        return l;
    }
    static UT_Vector4 pos(SOP_Node *n, unsigned i)
    {
        return n->getOutputDetail()->point(i)->getPos();
    }
    static void move(SOP_Node *n, unsigned i, const UT_Vector4 &d)
    {
        GEO_Point *p = n->getOutputDetail()->point(i);
        UT_Vector4 q = p->getPos();
        q += d;
        p->setPos(q);
    }
};

TEST_F(SOP_SoftLockTest, UnchangedGeometryStoresNothingAndCooksPlainly)
{
    SOP_Node *l = line();
    ASSERT_NE(l->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(l->setLock(OP_SOFT_LOCK), OP_UNLOCKED);
    ASSERT_NE(l->getSoftLockData(), nullptr);
    EXPECT_TRUE(l->getSoftLockData()->getOffsets().empty());
    EXPECT_EQ(l->getSoftLockData()->getPointCount(), 5);
    l->setFloat("pb", 8, 0, 0);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(l);
    for (unsigned i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(d->point(i)->getPos().x(), 2.0f * float(i)) << i;
    EXPECT_EQ(l->getErrorManager().getSeverity(), 0) << errors(l);
}

TEST_F(SOP_SoftLockTest, MovedPointMovesAgainAfterTheInputChanges)
{
    SOP_Node *l = line();
    ASSERT_NE(l->getCookedGeo(ctx), nullptr);
    // A modelling change of the held geometry, then the soft lock.
    move(l, 2, UT_Vector4(1, 0, 0, 0));
    l->setLock(OP_SOFT_LOCK);
    ASSERT_NE(l->getSoftLockData(), nullptr);
    EXPECT_EQ(records(*l->getSoftLockData()), "2:1,0,0,0 ");
    EXPECT_NE(l->getSoftLockData()->getBase(), nullptr);
    for (float bx : {8.0f, -4.0f}) {
        SCOPED_TRACE(bx);
        l->setFloat("pb", bx, 0, 0);
        l->setFloat("pb", 1, 1, 0);
        GU_Detail *d = l->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(l);
        for (unsigned i = 0; i < 5; i++) {
            const float u = float(i) / 4.0f;
            EXPECT_FLOAT_EQ(d->point(i)->getPos().x(), bx * u + (i == 2 ? 1.0f : 0.0f));
            EXPECT_FLOAT_EQ(d->point(i)->getPos().y(), u);
        }
        EXPECT_EQ(l->getErrorManager().getSeverity(), 0) << errors(l);
        // The record outlives its base.
        EXPECT_EQ(l->getSoftLockData()->getBase(), nullptr);
    }
    // Unlocking lets the changes go.
    l->setLock(OP_UNLOCKED);
    EXPECT_EQ(l->getSoftLockData(), nullptr);
    l->setFloat("pb", 4, 0, 0);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->point(2)->getPos().x(), 2.0f);
}

// The record lives exactly while the node is soft-locked: a soft lock from
// a hard one keeps what was modelled in the held geometry (point 2 raised
// by 3 in z), and hard-locking or unlocking a soft-locked node lets the
// record go. Each step answers the state before it.
TEST_F(SOP_SoftLockTest, RecordLivesOnlyWhileSoftLocked)
{
    SOP_Node *l = line();
    ASSERT_NE(l->getCookedGeo(ctx), nullptr);
    const struct {
        const char *what;
        int to;
        bool cookFirst;  // cook before the step (after an unlock)
        bool modelFirst; // raise point 2 of the held geometry first
        int previous;
        const char *records; // null: no record
    } steps[] = {
        {"unlocked to hard", OP_HARD_LOCK, false, false, OP_UNLOCKED, nullptr},
        {"hard to soft", OP_SOFT_LOCK, false, true, OP_HARD_LOCK, "2:0,0,3,0 "},
        {"soft to hard", OP_HARD_LOCK, false, false, OP_SOFT_LOCK, nullptr},
        {"hard to unlocked", OP_UNLOCKED, false, false, OP_HARD_LOCK, nullptr},
        {"unlocked to soft", OP_SOFT_LOCK, true, false, OP_UNLOCKED, ""},
        {"soft to unlocked", OP_UNLOCKED, false, false, OP_SOFT_LOCK, nullptr},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.cookFirst) {
            ASSERT_NE(l->getCookedGeo(ctx), nullptr);
        }
        if (s.modelFirst)
            move(l, 2, UT_Vector4(0, 0, 3, 0));
        EXPECT_EQ(l->setLock(s.to), s.previous);
        EXPECT_EQ(l->getLock(), s.to);
        if (!s.records) {
            EXPECT_EQ(l->getSoftLockData(), nullptr);
        } else {
            ASSERT_NE(l->getSoftLockData(), nullptr);
            EXPECT_EQ(records(*l->getSoftLockData()), s.records);
        }
        EXPECT_LT(l->getErrorManager().getSeverity(), UT_SEVERITY_WARNING)
            << errors(l);
    }
}

TEST_F(SOP_SoftLockTest, ChangedCountsWarnOrFallBackToAHardLock)
{
    // Points added by hand: kept soft with warning 57, or hard with 58.
    for (int fallBack : {0, 1}) {
        SCOPED_TRACE(fallBack);
        SOP_Node *l = line();
        ASSERT_NE(l->getCookedGeo(ctx), nullptr);
        l->getOutputDetail()->appendPoint();
        l->setLock(OP_SOFT_LOCK, 0, fallBack);
        const std::string text = errors(l);
        if (fallBack) {
            EXPECT_EQ(l->getLock(), OP_HARD_LOCK);
            EXPECT_EQ(l->getSoftLockData(), nullptr);
            EXPECT_NE(text.find("Could not softlock SOP"), std::string::npos) << text;
            // The held geometry is the output.
            GU_Detail *d = l->getCookedGeo(ctx);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->numPoints(), 6u);
        } else {
            EXPECT_EQ(l->getLock(), OP_SOFT_LOCK);
            EXPECT_NE(text.find("has changed since softlock"), std::string::npos) << text;
        }
    }
    // A record whose counts no longer match the cook: warning 57 on every
    // cook, severity 2, the output still cached.
    SOP_Node *l = line();
    ASSERT_NE(l->getCookedGeo(ctx), nullptr);
    l->setLock(OP_SOFT_LOCK);
    l->setInt("points", 6, 0, 0);
    GU_Detail *d = l->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 6u);
    EXPECT_EQ(l->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_NE(errors(l).find("has changed since softlock"), std::string::npos);
}

// Locked nodes in a project written by our archive writer, loaded through
// the director and cooked at two frames.
class SOP_SoftLockProjectTest : public soppacktest::ProjectFixture {
protected:
    using Members = soppacktest::Members;
    // A line of five points whose Point B x is keyed from 4 at frame 1 to
    // 8 one second later, with the members of one stored entry.
    Members lineProject(const std::string &flags, const Members &extra)
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/line1.init", "type = line\n"},
            {"obj/geo1/line1.parm", "{\n    points\t( 5 )\n    pb\t( 4 0 0 )\n}\n"},
            {"obj/geo1/line1.chn",
             "{\n    channel pbx\n    {\n      segment { length = 1 value = 4 8 "
             "expr = linear() }\n    }\n}\n"},
            {"obj/geo1/line1.def", "flags = display on " + flags + "\nend\n"},
        };
        m.insert(m.end(), extra.begin(), extra.end());
        return m;
    }
};

TEST_F(SOP_SoftLockProjectTest, StoredRecordsReplayInALoadedSynth)
{
    const std::map<std::string, std::string> bin = softLockFixtures();
    ASSERT_EQ(bin.count("move1.bslock"), 1u);
    struct Case {
        const char *what;
        Members entries;
    } cases[] = {
        {"slock", {{"obj/geo1/line1.slock", "softlock\n1\ncounts\n5 1\n1 1 0 0 0\n"}}},
        {"bslock", {{"obj/geo1/line1.bslock", bin.at("move1.bslock")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(lineProject("lock soft", c.entries));
        SOP_Node *l = sop("/obj/geo1/line1");
        ASSERT_NE(l, nullptr) << loadErrors.str();
        EXPECT_EQ(l->getLock(), OP_SOFT_LOCK);
        ASSERT_NE(l->getSoftLockData(), nullptr);
        for (float t : {0.0f, 0.5f}) {
            SCOPED_TRACE(t);
            GU_Detail *d = cook("/obj/geo1/line1", t);
            ASSERT_NE(d, nullptr) << errorsOf(l);
            const float bx = 4.0f + 4.0f * t;
            for (unsigned i = 0; i < 5; i++)
                EXPECT_FLOAT_EQ(d->point(i)->getPos().x(),
                                bx * float(i) / 4.0f + (i == 1 ? 1.0f : 0.0f));
            EXPECT_EQ(l->getErrorManager().getSeverity(), 0) << errorsOf(l);
        }
    }
}

TEST_F(SOP_SoftLockProjectTest, HeldGeometryLoadsWithTheLock)
{
    // Three points where the line gives five: a hard-locked model keeps
    // them at every frame; a soft-locked line falls back to a hard lock.
    const std::string geometry =
        "PGEO V5\nNPoints 3 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
        "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
        "0 0 0 1\n1 2 0 1\n3 0 5 1\nRun 1 Poly\n3 < 0 1 2\nbeginExtra\nendExtra\n";
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/model1.init", "type = model\n"},
        {"obj/geo1/model1.def", "flags = lock on\nend\n"},
        {"obj/geo1/model1.data", geometry},
        {"obj/geo1/empty1.init", "type = model\n"},
    });
    SOP_Node *m = sop("/obj/geo1/model1");
    ASSERT_NE(m, nullptr) << loadErrors.str();
    EXPECT_EQ(m->getLock(), OP_HARD_LOCK);
    for (float t : {0.0f, 0.5f}) {
        GU_Detail *d = cook("/obj/geo1/model1", t);
        ASSERT_NE(d, nullptr) << errorsOf(m);
        ASSERT_EQ(d->numPoints(), 3u);
        EXPECT_EQ(d->numPrimitives(), 1u);
        EXPECT_FLOAT_EQ(d->point(2)->getPos().z(), 5.0f);
    }
    // A new model is hard-locked and empty.
    SOP_Node *e = sop("/obj/geo1/empty1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getLock(), OP_HARD_LOCK);
    GU_Detail *d = cook("/obj/geo1/empty1", 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 0u);

    load(lineProject("lock soft", {{"obj/geo1/line1.data", geometry}}));
    SOP_Node *l = sop("/obj/geo1/line1");
    ASSERT_NE(l, nullptr) << loadErrors.str();
    EXPECT_EQ(l->getLock(), OP_HARD_LOCK);
    EXPECT_EQ(l->getSoftLockData(), nullptr);
    // The load hands the node's messages to its network's report.
    EXPECT_NE((errorsOf(l) + loadErrors.str()).find("changing to hard lock"),
              std::string::npos)
        << errorsOf(l) << loadErrors.str();
    d = cook("/obj/geo1/line1", 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 3u);

    // Geometry that does not read: the node says so.
    load(lineProject("", {{"obj/geo1/line1.data", "PGEO V5\nNPoints 9999999999 x\n"}}));
    l = sop("/obj/geo1/line1");
    ASSERT_NE(l, nullptr);
    const std::string said = errorsOf(l) + loadErrors.str();
    EXPECT_NE(said.find("Unable to read file"), std::string::npos) << said;
}

TEST_F(SOP_SoftLockProjectTest, SopFlagsReadFromBothForms)
{
    const std::map<std::string, std::string> bin = softLockFixtures();
    ASSERT_EQ(bin.size(), 8u);
    struct Case {
        const char *what;
        Members entries;
        unsigned flags;
        const char *said = nullptr; // a message the load must give
    } cases[] = {
        {"display on render off",
         {{"obj/geo1/line1.sop", "sopflags = display on render off\nend\n"}},
         SOP_FLAG_DISPLAY},
        {"display on render maybe",
         {{"obj/geo1/line1.sop", "sopflags = display on render maybe\nend\n"}},
         SOP_FLAG_DISPLAY},
        {"unknown names skipped",
         {{"obj/geo1/line1.sop", "sopflags = colour on render on\nend\n"}},
         SOP_FLAG_RENDER},
        {"in the node's def block",
         {{"obj/geo1/line1.def", "sopflags = render on\nend\n"}},
         SOP_FLAG_RENDER},
        {"d1, r0, E, then nothing more", {{"obj/geo1/line1.bsop", bin.at("flags.bsop")}},
         SOP_FLAG_DISPLAY},
        {"unknown code skipped", {{"obj/geo1/line1.bsop", bin.at("unknown.bsop")}},
         SOP_FLAG_RENDER},
        // Each record is checked as read: the read past a packet without
        // its 'E' record fails and is reported, the records before it stay.
        {"d1, r1 and no E", {{"obj/geo1/line1.bsop", bin.at("noend.bsop")}},
         SOP_FLAG_DISPLAY | SOP_FLAG_RENDER, "Unexpected End Of Stream: SOP Flag Read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(lineProject("", c.entries));
        SOP_Node *l = sop("/obj/geo1/line1");
        ASSERT_NE(l, nullptr) << loadErrors.str();
        EXPECT_EQ(l->getSopFlags() & (SOP_FLAG_DISPLAY | SOP_FLAG_RENDER), c.flags);
        const std::string said = errorsOf(l) + loadErrors.str();
        if (c.said)
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("SOP Flag Read"), std::string::npos) << said;
        // The node still cooks its line.
        GU_Detail *d = cook("/obj/geo1/line1", 0.5f);
        ASSERT_NE(d, nullptr) << errorsOf(l);
        EXPECT_EQ(d->numPoints(), 5u);
    }
}

} // namespace
