// The channel operator: a CHOP's clip as an image (samples across, name
// numbers up, four name patterns feeding red, green, blue and alpha),
// against a Python transcription that matches names with fnmatch; the
// layout, the size a chosen CHOP sets, bands, errors and size limits.
#include "tests/cop/CopGenFixture.h"

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "ch/CH_Manager.h"
#include "cop/COP_Channel.h"
#include "op/OP_Director.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Budget.h"

namespace copchanneltest {

using coptest::CopGenFixture;

struct Track {
    std::string name;
    std::vector<float> samples;
};

class COP_ChannelTest : public CopGenFixture {
protected:
    void SetUp() override
    {
        CopGenFixture::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        ASSERT_NE(ch, nullptr);
        chopNet = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(chopNet, nullptr);
    }
    // Command lines run in the CHOP network.
    void chopRun(const std::string &line)
    {
        std::ostringstream out, err;
        CMD_Manager *m = director->getCommandManager();
        m->execute("opcf /ch/ch1", 0, &out, &err, 1);
        m->execute(line.c_str(), 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << line;
    }
    // A File CHOP called name reading a clip of these tracks.
    void chop(const std::string &name, const std::vector<Track> &tracks)
    {
        const std::string path = dir.file(name + ".clip");
        std::ofstream out(path);
        out.precision(9);
        out << "{ rate = 30 start = 0 tracklength = "
            << (tracks.empty() ? 0 : tracks[0].samples.size())
            << " tracks = " << tracks.size() << "\n";
        for (const Track &t : tracks) {
            out << "{ name = " << t.name << " data =";
            for (float v : t.samples)
                out << " " << v;
            out << " }\n";
        }
        out << "}\n";
        out.close();
        if (!chopNet->findChild(name.c_str()))
            chopRun("opadd file " + name);
        chopRun("opparm " + name + " file '" + path + "'");
    }
    static std::vector<float> randomSamples(int n, unsigned seed, float lo = 0,
                                            float hi = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(lo, hi);
        std::vector<float> v;
        for (int i = 0; i < n; i++)
            v.push_back(d(rng));
        return v;
    }
    // The reference image: width, height and pixels (rows from the bottom).
    static bool reference(const std::vector<Track> &tracks,
                          const std::string pats[4], int range, int deep,
                          int &w, int &h, std::vector<int> &pixels)
    {
        std::ostringstream os;
        os.precision(9);
        os << "{\"tracks\":[";
        for (size_t i = 0; i < tracks.size(); i++) {
            os << (i ? "," : "") << "[\"" << tracks[i].name << "\",[";
            for (size_t k = 0; k < tracks[i].samples.size(); k++)
                os << (k ? "," : "") << tracks[i].samples[k];
            os << "]]";
        }
        os << "],\"patterns\":[";
        for (int c = 0; c < 4; c++)
            os << (c ? "," : "") << "\"" << pats[c] << "\"";
        os << "],\"range\":" << range << ",\"deep\":" << deep << "}";
        kvtest::ScratchDir tmp;
        const std::string in = tmp.file("in.json");
        if (!kvtest::writeFile(in, os.str()))
            return false;
        std::string text;
        if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                   "/tests/cop/channel_ref.py' < '" + in + "'",
                               &text) != 0)
            return false;
        std::istringstream is(text);
        is >> w >> h;
        pixels.clear();
        int v;
        while (is >> v)
            pixels.push_back(v);
        return true;
    }
    static std::vector<int> pixelsAny(const IMG_Raster *r)
    {
        std::vector<int> v;
        if (!r)
            return v;
        const size_t n = size_t(r->getXres()) * r->getYres() * 4;
        if (r->getDepth() == 1) {
            const unsigned short *p =
                static_cast<const unsigned short *>(r->getPixels());
            v.assign(p, p + n);
        } else {
            const unsigned char *p =
                static_cast<const unsigned char *>(r->getPixels());
            v.assign(p, p + n);
        }
        return v;
    }
    // A channel node reading ch1/name, with optional further parameters.
    void channelNode(const std::string &chopName, const std::string &parms = "")
    {
        if (!node("chan"))
            run("opadd channel chan");
        run("opparm chan chopnet ch1 chop " + chopName +
            (parms.empty() ? "" : " " + parms));
    }
    kvtest::ScratchDir dir;
    OP_Network *chopNet = nullptr;
};

TEST_F(COP_ChannelTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("channel");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 0);
    EXPECT_EQ(type->getMaxInputs(), 0);
    EXPECT_EQ(type->getFlags(), 2u);
    coptest::expectCopLayout("channel", {9},
        {
            {"chopnet", PRM_WORD_STRING, 1, "", nullptr},
            {"chop", PRM_WORD_STRING, 1, "", nullptr},
            {"red", PRM_WORD_STRING, 1, "r*", nullptr},
            {"green", PRM_WORD_STRING, 1, "g*", nullptr},
            {"blue", PRM_WORD_STRING, 1, "b*", nullptr},
            {"alpha", PRM_WORD_STRING, 1, "a*", nullptr},
            {"range", PRM_WORD_MENU, 1, "0", "u1;u256;u65536"},
            {"size", PRM_WORD_INT, 2, "100,100", nullptr},
            {"frame", 0x10000302, 1, "$F", nullptr},
        });
    // The generated menus: none, a separator, then the CHOP networks and
    // the CHOPs of the chosen one.
    chop("wave", {{"r0", {0.5f}}});
    channelNode("wave");
    const PRM_Template *t = type->getTemplates();
    EXPECT_EQ(coptest::copMenuItems(t[1]), ";_separator_;ch1");
    // The CHOP menu lists the chosen network's CHOPs.
    PRM_Parm *p = node("chan")->getParmList()->getParm("chop");
    ASSERT_NE(p, nullptr);
    PRM_Name *items = nullptr;
    p->getTemplate()->getChoiceListPtr()->getChoiceNames(items, node("chan"));
    std::string got;
    for (int i = 0; items && items[i].getToken(); i++)
        got += std::string(i ? ";" : "") + items[i].getToken();
    EXPECT_EQ(got, ";_separator_;wave");
}

TEST_F(COP_ChannelTest, ClipsMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const int N = 100;
    std::vector<Track> rgba0 = {{"r0", randomSamples(N, 1)},
                                {"g0", randomSamples(N, 2)},
                                {"b0", randomSamples(N, 3)},
                                {"a0", randomSamples(N, 4)}};
    std::vector<Track> rows;
    for (int i = 1; i <= 64; i++)
        rows.push_back({"r" + std::to_string(i), randomSamples(N, 10u + i)});
    std::vector<Track> named = {{"r", randomSamples(N, 5)},
                                {"g", randomSamples(N, 6)},
                                {"b", randomSamples(N, 7)},
                                {"a", randomSamples(N, 8)}};
    std::vector<Track> mixed;
    for (const char *n : {"r1", "r5", "r12", "rg3", "g2", "red4", "x9", "b5",
                          "a0", "R2", "r5"})
        mixed.push_back({n, randomSamples(N, unsigned(mixed.size()) + 40,
                                          -0.3f, 1.6f)});
    std::vector<Track> wide = {{"r0", randomSamples(N, 50, 0, 300)},
                               {"a1", randomSamples(N, 51, -20, 70000)}};
    struct Case {
        const char *name;
        const std::vector<Track> *tracks;
        std::string patterns[4];
        int range, deep, w, h;
    } cases[] = {
        {"r0..a0 at 0 to 1", &rgba0, {"r*", "g*", "b*", "a*"}, 0, 0, 100, 1},
        {"r1..r64", &rows, {"r*", "g*", "b*", "a*"}, 0, 0, 100, 65},
        {"names without numbers", &named, {"r*", "g*", "b*", "a*"}, 0, 0,
         100, 1},
        {"r* ^r5, a list and sets", &mixed,
         {"r* ^r5", "g?,rg*", "[bx]*", "a*"}, 0, 0, 100, 13},
        {"later tracks win, wrapping past the range", &mixed,
         {"r*", "*[0248]", "", "^a* a0"}, 0, 0, 100, 13},
        {"0 to 255", &wide, {"r*", "g*", "b*", "a*"}, 1, 0, 100, 2},
        {"0 to 65535", &wide, {"r*", "g*", "b*", "a*"}, 2, 0, 100, 2},
        {"16-bit 0 to 1", &mixed, {"r* ^r5", "g*", "b*", "a*"}, 0, 1, 100,
         13},
        {"16-bit 0 to 255", &wide, {"r*", "g*", "b*", "a*"}, 1, 1, 100, 2},
        {"16-bit 0 to 65535", &wide, {"r*", "g*", "b*", "a*"}, 2, 1, 100, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chop("src", *c.tracks);
        std::ostringstream parms;
        parms << "range " << c.range << " size " << c.w << " " << c.h;
        const char *tokens[4] = {"red", "green", "blue", "alpha"};
        for (int k = 0; k < 4; k++)
            parms << " " << tokens[k] << " '" << c.patterns[k] << "'";
        channelNode("src", parms.str());
        int w = 0, h = 0;
        std::vector<int> want;
        ASSERT_TRUE(reference(*c.tracks, c.patterns, c.range, c.deep, w, h,
                              want));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        IMG_Raster *img = cook("chan", 1, w, h, c.deep);
        ASSERT_NE(img, nullptr) << errors("chan");
        EXPECT_EQ(img->getXres(), w);
        EXPECT_EQ(img->getYres(), h);
        std::vector<int> got = pixelsAny(img);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0, bad = 0; i < got.size() && bad < 5; i++)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "row " << i / 4 / size_t(w) << " column "
                              << i / 4 % size_t(w) << " channel " << i % 4
                              << ": " << got[i] << " want " << want[i];
                bad++;
            }
    }
    // The worked values: pixel k of r0..a0 holds the samples x 255,
    // rounded; 1.5 keeps the low byte of 383.
    chop("src", rgba0);
    channelNode("src", "range 0 size 100 1 red r* green g* blue b* alpha a*");
    std::vector<int> px = pixelsAny(cook("chan", 1, 100, 1));
    ASSERT_EQ(px.size(), 400u);
    for (int k = 0; k < 100; k += 9)
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(px[size_t(k * 4 + ch)],
                      int(std::floor(rgba0[size_t(ch)].samples[size_t(k)] *
                                         255.0 + 0.5)));
    chop("src", {{"r0", {1.5f, 0.25f}}});
    px = pixelsAny(cook("chan", 1, 2, 1));
    ASSERT_EQ(px.size(), 8u);
    EXPECT_EQ(px[0], 127);
    EXPECT_EQ(px[4], 64);
}

// Choosing a CHOP sets the size to its clip's; the image is then its
// natural one, and a band of it holds its rows unresampled.
TEST_F(COP_ChannelTest, ChoosingAChopSizesTheImageAndBandsHoldTheirRows)
{
    const int N = 100;
    std::vector<Track> tracks;
    for (int i = 0; i < 40; i++)
        tracks.push_back({"r" + std::to_string(i),
                          std::vector<float>(size_t(N), float(i) / 255.0f)});
    chop("rows", tracks);
    // The CHOP holds a clip once it has cooked.
    auto *c = chopNet->findChild("rows");
    ASSERT_NE(c, nullptr);
    OP_Context t0(0.0f);
    ASSERT_NE(c->getCookedData(t0), nullptr);
    channelNode("rows");
    EXPECT_EQ(resolution("chan"), (std::pair<int, int>(100, 40)));
    IMG_Raster *full = cook("chan", 1, 100, 40);
    ASSERT_NE(full, nullptr);
    std::vector<int> all = pixels8(full);
    ASSERT_EQ(all.size(), size_t(100 * 40 * 4));
    for (int row = 0; row < 40; row++)
        EXPECT_EQ(all[size_t(row * 100 * 4)], row) << row;
    IMG_Raster *rows = cook("chan", band(1, 100, 10, 10, 20));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->getYres(), 10);
    EXPECT_EQ(pixels8(rows), rows8(full, 10, 10));

    // Asked at another size, the image is resampled to it.
    IMG_Raster *small = cook("chan", 1, 50, 20);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getXres(), 50);
    EXPECT_EQ(small->getYres(), 20);
}

TEST_F(COP_ChannelTest, ErrorsAndLimits)
{
    struct Case {
        const char *name, *chopName;
        std::vector<Track> tracks;
        int w, h;
        const char *error; // text in the node's errors, or null
        int severity;
    } cases[] = {
        {"wrong CHOP", "nosuch", {{"r0", {0.5f}}}, 4, 4,
         "Missing or invalid Composite network name or COP name", 3},
        // A raster's side is a 16-bit quantity: a track numbered past it
        // asks for an image no raster holds, so the cook refuses it with
        // the memory error rather than make a wrapped, shorter image.
        {"rows past a raster's side", "src",
         {{"r40000", {0.5f, 0.5f}}}, 4, 4, "Insufficient memory", 3},
        // Row 65536 is no row 0 over again: still too tall.
        {"rows past 16 bits", "src",
         {{"r0", {0.5f, 0.5f}}, {"r65536", {0.5f, 0.5f}}}, 4, 4,
         "Insufficient memory", 3},
        // The image of no rows has nothing to resample: the requested
        // size is shown as the background.
        {"no matching track: the background", "src",
         {{"x0", {0.5f, 0.5f}}}, 3, 2, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chop("src", c.tracks);
        channelNode(c.chopName, "size " + std::to_string(c.w) + " " +
                                    std::to_string(c.h));
        IMG_Raster *img = cook("chan", 1, c.w, c.h);
        EXPECT_EQ(severity("chan"), c.severity);
        if (c.error) {
            EXPECT_NE(errors("chan").find(c.error), std::string::npos)
                << errors("chan");
            continue;
        }
        ASSERT_NE(img, nullptr);
        std::vector<int> want;
        for (int i = 0; i < c.w * c.h; i++)
            want.insert(want.end(), {0, 0, 0, 255});
        EXPECT_EQ(pixels8(img), want);
    }
}

// A channel pattern's wildcard compares up to its length times a track
// name's: 1502 characters against 100 names of 3000 compared over 2
// million characters a track, twice a cook, uncharged before. The matches are
// charged to the frame's budget now, and the cook stops with its message.
TEST_F(COP_ChannelTest, LongChannelPatternsStopAtTheFrameBudget)
{
    std::vector<Track> tracks;
    for (int i = 0; i < 100; i++)
        tracks.push_back({std::string(3000, 'a') + std::to_string(i), {0.5f}});
    chop("src", tracks);
    channelNode("src", "size 4 4");
    const std::string wild = "*" + std::string(1500, 'a') + "b";
    node("chan")->setString(UT_String(wild.c_str()), "red", 0, 0.0f);
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t savedEvaluations = frame.getEvaluationLimit();
    const double savedSeconds = frame.getSecondsLimit();
    frame.setLimits(1000000, 0.0);
    frame.start(0.0);
    EXPECT_EQ(cook("chan", 1, 4, 4), nullptr);
    EXPECT_NE(errors("chan").find("budget of 1000000 evaluations"), std::string::npos)
        << errors("chan");
    EXPECT_LE(frame.getEvaluations(), 2000000);
    frame.setLimits(savedEvaluations, savedSeconds);
    frame.start(0.0);
}

} // namespace copchanneltest
