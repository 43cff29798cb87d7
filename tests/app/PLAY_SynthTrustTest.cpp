// A synth's nodes cook at the synth's trust on every road that reaches
// them, not only in the cooks its load and its commands start: a panel
// reading a value, an export feeding a parameter, a viewer's material, a
// size probe and a caller that names its own (trusted) data access. A
// synth's File operator naming a disk file outside its archive is refused
// with an error on the node on each road; the same operator made by the
// user reads the file, and the synth's own reads from its scratch folder
// still work.
#include <string>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeTrust.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_String.h"

namespace {

class PLAY_SynthTrustTest : public kvtest::WiredTree
{
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        cmd = CMDgetManager();
        ASSERT_NE(cmd, nullptr);
        cmd->setSynthScratchDir(scratch.path().c_str());
        // A clip of one track "amp" holding 7, and a red picture.
        const std::string clip = "{ rate = 30 start = 0 tracklength = 2 tracks = 1\n"
                                 "{ name = amp data = 7 7 }\n}\n";
        ASSERT_TRUE(kvtest::writeFile(outside.file("outside.clip"), clip));
        ASSERT_TRUE(kvtest::writeFile(scratch.file("inside.clip"), clip));
        for (const std::string &path : {outside.file("outside.tif"), scratch.file("inside.tif")})
            ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                         "Image.new('RGBA', (4, 4), (255, 0, 0, 255))"
                                         ".save('" + path + "')\""),
                      0);
    }

    // Runs the lines as the synth's script runs them, or as the user.
    void run(const std::string &lines, bool synth)
    {
        if (synth) {
            CMD_TrustScope trust(*cmd, CMD_SYNTH);
            cmd->execute(lines.c_str());
        } else {
            cmd->execute(lines.c_str());
        }
    }

    // /ch/ch1: a File operator f reading source and an Export operator
    // binding its channel "amp" to the amplitude of the Wave operator w.
    void channels(const std::string &source, bool synth)
    {
        run("opcf /ch; opadd ch ch1; opcf ch1; opadd file f; opadd wave w; "
            "opadd export x; opparm f file '" + source + "'; "
            "opwire f -0 x",
            synth);
        f = director->findNode("/ch/ch1/f", 0);
        ASSERT_NE(f, nullptr);
        auto *x = dynamic_cast<CHOP_Node *>(director->findNode("/ch/ch1/x", 0));
        ASSERT_NE(x, nullptr);
        x->setString(UT_String("ch"), "editor", 0, 0);
        x->setString(UT_String("ch1"), "net", 0, 0);
        x->setString(UT_String("w"), "node", 0, 0);
        x->setString(UT_String("amp"), "path", 0, 0);
        x->setExportFlag(1);
    }

    // /comp/img1/c: a File operator reading a 4 x 4 picture.
    void composite(const std::string &source, bool synth)
    {
        run("opcf /comp; opadd comp img1; opcf img1; opadd file c; "
            "opparm c size 4 4 findtype fillnearest source '" + source + "'",
            synth);
        f = director->findNode("/comp/img1/c", 0);
        ASSERT_NE(f, nullptr);
    }

    static std::string errors(OP_Node &n)
    {
        UT_String text;
        n.getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }

    static bool hasAmp(const CL_Clip *clip)
    {
        const CL_Track *t = clip ? clip->getTrack("amp") : nullptr;
        return t && t->evaluateSingle(0.0f) == 7.0f;
    }

    // Whether the picture the COP cooked last is the file's red one.
    static bool red(COP_Node &cop)
    {
        OP_Context c(0.0f);
        c.type = OP_DATA_IMAGE;
        cop.getResolution(c);
        const auto *image = static_cast<const IMG_Raster *>(cop.findCachedData(c));
        const auto *p = image && image->getXres() > 0
                            ? static_cast<const unsigned char *>(image->getPixels())
                            : nullptr;
        return p && p[0] == 255 && p[1] == 0;
    }

    CMD_Manager *cmd = nullptr;
    OP_Node *f = nullptr;
    kvtest::ScratchDir outside, scratch;
};

// Each road as the program takes it, at the user's trust (nothing around
// it names the synth); true when the node's data came from the file.
struct Road {
    const char *what;
    bool image;
    bool (*read)(OP_Node &file, OP_Node *wave);
};

TEST_F(PLAY_SynthTrustTest, ASynthsNodeCooksAtTheSynthsTrustOnEveryRoad)
{
    const Road roads[] = {
        {"a panel, a tooltip or the audio panel reading the value", false,
         [](OP_Node &n, OP_Node *) {
             OP_Context ctx(0.0f);
             return hasAmp(static_cast<CHOP_Node &>(n).getCookedClip(&ctx));
         }},
        {"an export feeding a parameter", false,
         [](OP_Node &, OP_Node *w) {
             return w && w->evalFloat("amp", 0, 0.0f) == 7.0f;
         }},
        {"a caller naming its own trusted access", false,
         [](OP_Node &n, OP_Node *) {
             const VFS_Access trusted = VFS_Access::trusted();
             OP_Context ctx(0.0f);
             ctx.access = &trusted;
             return hasAmp(static_cast<CHOP_Node &>(n).getCookedClip(&ctx));
         }},
        {"a viewer's material", true,
         [](OP_Node &n, OP_Node *) {
             auto &cop = static_cast<COP_Node &>(n);
             cop.getMaterialData(0.0f, 1);
             return red(cop);
         }},
        {"a panel's picture cooked with its own trusted access", true,
         [](OP_Node &n, OP_Node *) {
             auto &cop = static_cast<COP_Node &>(n);
             const VFS_Access trusted = VFS_Access::trusted();
             OP_Context ctx(0.0f);
             ctx.type = OP_DATA_IMAGE;
             ctx.access = &trusted;
             cop.getResolution(ctx);
             return cop.cook(ctx) && red(cop);
         }},
    };
    const struct {
        const char *what;
        bool synth;
        bool inside;
        bool read;
    } owners[] = {
        {"the user's node reads the disk", false, false, true},
        {"a synth's node does not", true, false, false},
        {"a synth's node reads its scratch folder", true, true, true},
    };
    // The refused reads print their errors as they go.
    testing::internal::CaptureStderr();
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        for (const auto &o : owners) {
            SCOPED_TRACE(o.what);
            const std::string name = road.image ? "outside.tif" : "outside.clip";
            const std::string source =
                o.inside ? (road.image ? "inside.tif" : "inside.clip") : outside.file(name);
            if (road.image)
                composite(source, o.synth);
            else
                channels(source, o.synth);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(OPisSynthContent(*f), o.synth);
            EXPECT_EQ(road.read(*f, director->findNode("/ch/ch1/w", 0)), o.read) << errors(*f);
            if (!o.read) {
                OP_Context ctx(0.0f);
                if (road.image)
                    ctx.type = OP_DATA_IMAGE;
                f->cook(ctx);
                EXPECT_GE(f->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
            }
            run(road.image ? "opcf /comp; oprm img1" : "opcf /ch; oprm ch1", false);
            f = nullptr;
        }
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
