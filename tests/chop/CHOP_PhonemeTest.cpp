// The Phoneme and Voice Split operators in projects built by commands:
// their parameter layouts, "hello" laid out over a range, channel names,
// the text file (carriage returns, "stdin" an ordinary file name, the size
// limit), a long text held to the memory budget, the saved phoneme list
// and its checks, the kept edit buttons, and Voice Split's words against a
// numpy transcription.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Phoneme.h"
#include "chop/CHOP_PhonemeText.h"
#include "chop/CHOP_VoiceSplit.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_Env.h"

namespace {

class CHOP_PhonemeTest : public kvtest::ChopOpFixture {
protected:
    CHOP_Phoneme *phoneme(const std::string &name)
    {
        return dynamic_cast<CHOP_Phoneme *>(node(name));
    }
    // Presses Calculate Phonemes.
    void calculate(const std::string &name) { phoneme(name)->calculate(0); }
    // The first channel's runs: (value, first sample) pairs.
    static std::vector<std::pair<float, int>> runs(const std::vector<float> &v)
    {
        std::vector<std::pair<float, int>> r;
        for (size_t i = 0; i < v.size(); i++)
            if (i == 0 || v[i] != v[i - 1])
                r.emplace_back(v[i], (int)i);
        return r;
    }
};

TEST_F(CHOP_PhonemeTest, PhonemeLayout)
{
    const unsigned F = PRM_WORD_FLOAT, M = PRM_WORD_MENU, B = PRM_WORD_BUTTON;
    const char *modes = "ignore;expand";
    const char *extend = "hold;slope;cycle;mirror;default";
    std::string phonemes;
    for (int i = 0; i < CHOP_PHONEME_COUNT; i++)
        phonemes += std::string(i ? ";" : "") + CHOPphonemeName(i);
    kvtest::expectChopLayout("phoneme", {6, 4, 8},
        {{"text", PRM_WORD_STRING, 1, "hello", ""},
         {"file", PRM_WORD_FILE, 1, "", ""},
         {"numbers", M, 1, "1", modes},
         {"money", M, 1, "1", modes},
         {"punc", M, 1, "0", modes},
         {"calc", B, 1, "", ""},
         {"phoneme", M, 1, "0", phonemes.c_str()},
         {"remove", B, 1, "", ""},
         {"add", B, 1, "", ""},
         {"replace", B, 1, "", ""},
         {"channelname", PRM_WORD_STRING, 1, "chan1", ""},
         {"relative", M, 1, "1", "abs;rel"},
         {"start", F, 1, "0", ""},
         {"end", F, 1, "10", ""},
         {"rate", F, 1, "60", ""},
         {"left", M, 1, "0", extend},
         {"right", M, 1, "0", extend},
         {"defval", F, 1, "0", ""}});
    OP_OperatorType *t = CHOPNET_Node::getChildTable()->getOperatorType("phoneme");
    EXPECT_EQ(t->getMinInputs(), 0);
    EXPECT_EQ(t->getMaxInputs(), 1);
}

TEST_F(CHOP_PhonemeTest, VoiceSplitLayout)
{
    const unsigned F = PRM_WORD_FLOAT;
    kvtest::expectChopLayout("voicesplit", {4},
                             {{"sillevel", F, 1, "0.02", ""},
                              {"minpause", F, 1, "0.1", ""},
                              {"minword", F, 1, "0.1", ""},
                              {"names", PRM_WORD_STRING, 1, "chan1", ""}});
    OP_OperatorType *t = CHOPNET_Node::getChildTable()->getOperatorType("voicesplit");
    EXPECT_EQ(t->getMinInputs(), 1);
    EXPECT_EQ(t->getMaxInputs(), 1);
}

TEST_F(CHOP_PhonemeTest, HelloIsLaidOutEvenly)
{
    run("opadd phoneme p\nopparm p units samples start 0 end 600");
    // Before the first calculation the channel is all 0.
    EXPECT_EQ(runs(samples(cook("p"), 0)), (std::vector<std::pair<float, int>>{{0, 0}}));
    calculate("p");
    EXPECT_EQ(phoneme("p")->getPhonemes(), (std::vector<int>{31, 4, 35, 8, 0}));
    const CL_Clip *c = cook("p");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getTrackLength(), 601);
    EXPECT_EQ(runs(samples(c, 0)), (std::vector<std::pair<float, int>>{
                                       {0, 0}, {31, 100}, {4, 200}, {35, 300}, {8, 400}, {0, 500}}));
    // A changed text takes effect only at the next calculation.
    run("opparm p text the");
    EXPECT_EQ(runs(samples(cook("p"), 0)).size(), 6u);
    calculate("p");
    EXPECT_EQ(phoneme("p")->getPhonemes(), (std::vector<int>{26, 12, 0}));
    // End before start: the range is swapped. Channel names a b c.
    run("opparm p start 600 end 0 channelname 'a b c'");
    c = cook("p");
    EXPECT_EQ(names(c), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c->getStart(), 0.0f);
    EXPECT_EQ(samples(c, 1), std::vector<float>(601, 1.0f));
    EXPECT_EQ(samples(c, 2), std::vector<float>(601, 2.0f));
    // Remove, Add and Replace are kept buttons that change nothing.
    run("opparm p phoneme 5\nopparm -c p remove\nopparm -c p add\nopparm -c p replace");
    EXPECT_EQ(phoneme("p")->getPhonemes(), (std::vector<int>{26, 12, 0}));
    // Rate 0 is an error and gives no channel.
    run("opparm p rate 0");
    c = cook("p");
    EXPECT_NE(errors("p").find("Sample rate is zero"), std::string::npos);
}

TEST_F(CHOP_PhonemeTest, TextFilesAreReadThroughTheDataDoor)
{
    const std::string path = dir.file("words.txt");
    kvtest::writeFile(path, "hi\r\nthe\r\n");
    run("opadd phoneme p\nopparm p text hello file '" + path + "'");
    calculate("p");
    // The file's phonemes first, then the text's; carriage returns are no
    // characters of the text.
    std::vector<int> want;
    for (const char *t : {"hi\nthe\n", "hello"}) {
        CHOP_PhonemeTranslator tr;
        tr.setSource(t, std::strlen(t));
        tr.setOutput(1);
        tr.phonTranslate();
        CHOPphonemeIndices(tr.getResult(), want, nullptr);
    }
    EXPECT_EQ(phoneme("p")->getPhonemes(), want);
    const struct {
        const char *name;
        std::string file;
    } bad[] = {{"missing", dir.file("none.txt")},
               // Past the bound the file is refused whole: read on, a
               // device that never ends would hold the button press.
               {"too long", dir.file("long.txt")}};
    kvtest::writeFile(dir.file("long.txt"), std::string(CHOP_PHONEME_TEXT_MAX + 1, 'a'));
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        run("opparm p file '" + b.file + "'");
        calculate("p");
        // The text is still translated; the cook that follows the
        // calculation reports the file, and the next one lays out the
        // text's phonemes.
        EXPECT_EQ(phoneme("p")->getPhonemes(), (std::vector<int>{31, 4, 35, 8, 0}));
        EXPECT_NE(errors("p").find("File not found"), std::string::npos) << errors("p");
        CL_Clip *clip = cook("p");
        EXPECT_EQ(errors("p").find("File not found"), std::string::npos) << errors("p");
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ((*clip->getTrack(0))(clip->getTrackLength() / 2), 35.0f);
    }
    // "stdin" is a file name like any other, found on the clip path; the
    // standard input is never read.
    kvtest::writeFile(dir.file("stdin"), "hi\n");
    UTsetEnvCopy("KELVO_CLIP_PATH", dir.path().c_str());
    run("opparm p file stdin");
    calculate("p");
    UTunsetEnvCopy("KELVO_CLIP_PATH");
    want.clear();
    for (const char *t : {"hi\n", "hello"}) {
        CHOP_PhonemeTranslator tr;
        tr.setSource(t, std::strlen(t));
        tr.setOutput(1);
        tr.phonTranslate();
        CHOPphonemeIndices(tr.getResult(), want, nullptr);
    }
    EXPECT_EQ(phoneme("p")->getPhonemes(), want) << errors("p");
}

// A text of the longest size made of numbers says some eight million
// phonemes: the calculation keeps at most what the memory budget has room
// for, refusing the whole text with the budget's message when it does not
// fit (the data held never passing the limit), and within the budget the
// long text gives its piece's phonemes again and again, in order.
TEST_F(CHOP_PhonemeTest, LongTextsAreHeldToTheMemoryBudget)
{
    const std::string piece = "1234567890 ";
    std::string text;
    while (text.size() + piece.size() <= CHOP_PHONEME_TEXT_MAX)
        text += piece;
    const size_t repeats = text.size() / piece.size();
    const std::string path = dir.file("numbers.txt");
    kvtest::writeFile(path, text);
    run("opadd phoneme p\nopparm p text '' file '" + path + "'");

    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t limit = UT_MemoryBudget::getHeld() + 16 * 1024 * 1024;
    UT_MemoryBudget::setLimit(limit);
    UT_MemoryBudget::resetPeakHeld();
    calculate("p");
    const int64_t peak = UT_MemoryBudget::getPeakHeld();
    const size_t refused = phoneme("p")->getPhonemes().size();
    const std::string refusal = errors("p");
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(refused, 0u);
    EXPECT_NE(refusal.find("memory budget"), std::string::npos) << refusal;
    EXPECT_LE(peak, limit);

    run("opparm p file '' text '" + piece + "'");
    calculate("p");
    const std::vector<int> one = phoneme("p")->getPhonemes();
    ASSERT_FALSE(one.empty());
    run("opparm p text '' file '" + path + "'");
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 256 * 1024 * 1024);
    calculate("p");
    UT_MemoryBudget::setLimit(saved);
    const std::vector<int> &all = phoneme("p")->getPhonemes();
    ASSERT_EQ(all.size(), one.size() * repeats) << errors("p");
    for (size_t i = 0; i < all.size(); i += 7919)
        ASSERT_EQ(all[i], one[i % one.size()]) << i;
    EXPECT_EQ(phoneme("p")->getTimes().size(), all.size());
}

// The saved list comes with the synth: a section that is cut short, or
// whose values are no phoneme indices, leaves the list empty and says so
// in an error record. The list holds indices of the 42-entry alphabet, so
// a value that does not truncate to one of them (42, -1, not a number) is
// refused like a cut section rather than carried into the channel as a
// phoneme that does not exist; truncating a non-finite or huge float to an
// int would be undefined besides. A non-finite time has no place in the
// range. An unknown version only prints its line (tested below).
TEST_F(CHOP_PhonemeTest, SavedPhonemeLists)
{
    run("opadd phoneme p");
    CHOP_Phoneme *p = phoneme("p");
    auto binary = [](std::vector<int32_t> head, std::vector<float> values) {
        std::ostringstream os;
        for (int32_t v : head)
            UTwrite(os, &v, 1);
        for (float v : values)
            UTwrite(os, &v, 1);
        return os.str();
    };
    const float nan = std::nanf("");
    const struct {
        const char *name;
        int binary;
        std::string body;
        std::vector<int> want;
        const char *error;
    } cases[] = {
        {"text", 0, "1 3 0.25 0.5 0.75 31 4 0", {31, 4, 0}, ""},
        {"binary", 1, binary({1, 2}, {0.3f, 0.6f, 41.9f, 1}), {41, 1}, ""},
        {"index -0.5 truncates to 0", 0, "1 1 0.5 -0.5", {0}, ""},
        {"version 2", 0, "2 1 0.5 3", {}, ""},
        {"count past the bytes", 1, binary({1, 100000000}, {0.5f, 3}), {}, "Truncated entry"},
        {"negative count", 0, "1 -1", {}, "Truncated entry"},
        {"no version", 1, "ab", {}, "Truncated entry"},
        {"truncated", 0, "1 2 0.5 0.6 3", {}, "Truncated entry"},
        {"index 42", 0, "1 1 0.5 42", {}, "Bad saved values"},
        {"index -1", 0, "1 1 0.5 -1", {}, "Bad saved values"},
        {"index not a number", 1, binary({1, 1}, {0.5f, nan}), {}, "Bad saved values"},
        {"time not a number", 1, binary({1, 1}, {nan, 3}), {}, "Bad saved values"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.body);
        testing::internal::CaptureStderr();
        p->loadEntry(in, c.binary, c.binary ? "bphoneme" : "phoneme",
                     (long long)c.body.size(), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(p->getPhonemes(), c.want);
        EXPECT_EQ(p->getTimes().size(), c.want.size());
        // The load moves the record to the node.
        const std::string got = errors("p");
        if (*c.error)
            EXPECT_NE(got.find(std::string("CHOP_Phoneme: ") + c.error), std::string::npos)
                << got;
        else
            EXPECT_EQ(got, "");
        p->getErrorManager().clearErrors();
    }
}

// Pressing Calculate Phonemes through the parameter runs the calculation
// and marks the node changed, so the next cook lays the phonemes out.
TEST_F(CHOP_PhonemeTest, CalculateButtonRecooksTheNode)
{
    run("opadd phoneme p\nopparm p units samples start 0 end 600");
    EXPECT_EQ(runs(samples(cook("p"), 0)), (std::vector<std::pair<float, int>>{{0, 0}}));
    run("opparm -c p calc");
    EXPECT_EQ(phoneme("p")->getPhonemes(), (std::vector<int>{31, 4, 35, 8, 0}));
    EXPECT_EQ(runs(samples(cook("p"), 0)), (std::vector<std::pair<float, int>>{
                                               {0, 0}, {31, 100}, {4, 200}, {35, 300}, {8, 400}, {0, 500}}));
}

// Unit Values counts only with input 0 connected. Without an input Start
// 5 and End -5 are samples, swapped into -5 .. 5; relative to the input's
// range (samples 10 to 49) they give 15 .. 44; absolute with the input
// connected they are the samples -5 .. 5 again (the input is only the
// reference of relative positions). Every channel takes the extend types,
// and the default value when either of them is Default Value.
TEST_F(CHOP_PhonemeTest, RangeRelativeToTheInputAndExtendTypes)
{
    run("opadd phoneme p\nopparm p units samples start 5 end -5 left default right hold "
        "defval 3 channelname 'a b'");
    const struct {
        const char *name;
        const char *command;
        int start, length;
    } cases[] = {
        {"no input", "", -5, 11},
        {"relative to the input", "opwire in -0 p", 15, 30},
        {"absolute with the input", "opparm p relative abs", -5, 11},
    };
    source("in", {"v"}, {std::vector<float>(40, 0.0f)}, 60, 10);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        if (*k.command)
            run(k.command);
        const CL_Clip *c = cook("p");
        ASSERT_NE(c, nullptr) << errors("p");
        EXPECT_EQ(c->getStart(), (float)k.start);
        EXPECT_EQ(c->getTrackLength(), k.length);
        ASSERT_EQ(c->getNumTracks(), 2);
        for (int i = 0; i < 2; i++) {
            const CL_Track *t = c->getTrack(i);
            EXPECT_EQ(t->getLeftExtend(), 4);
            EXPECT_EQ(t->getRightExtend(), 0);
            EXPECT_EQ(t->getDefault(), 3.0f);
        }
    }
}

// The entry's name, not the archive around it, says how the list is
// written: a binary "bphoneme" entry read from a text archive (as opread
// and paste read) and a text "phoneme" entry from a binary one.
TEST_F(CHOP_PhonemeTest, SavedListFormFollowsTheEntryName)
{
    run("opadd phoneme p");
    CHOP_Phoneme *p = phoneme("p");
    std::ostringstream os;
    const int32_t head[2] = {1, 2};
    const float values[4] = {0.25f, 0.75f, 31, 4};
    UTwrite(os, head, 2);
    UTwrite(os, values, 4);
    const struct {
        const char *entry;
        int archiveBinary;
        std::string body;
    } cases[] = {{"bphoneme", 0, os.str()}, {"phoneme", 1, "1 2 0.25 0.75 31 4"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        p->getErrorManager().clearErrors();
        std::istringstream in(c.body);
        p->loadEntry(in, c.archiveBinary, c.entry, (long long)c.body.size(), nullptr);
        EXPECT_EQ(p->getPhonemes(), (std::vector<int>{31, 4})) << errors("p");
        EXPECT_EQ(p->getTimes(), (std::vector<float>{0.25f, 0.75f}));
    }
}

// A saved list of an unknown version is not read and says so on the
// error stream.
TEST_F(CHOP_PhonemeTest, UnknownSavedVersionIsReported)
{
    run("opadd phoneme p");
    std::istringstream in("2 1 0.5 3");
    testing::internal::CaptureStderr();
    phoneme("p")->loadEntry(in, 0, "phoneme", 9, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CHOP_Phoneme: Unknown version 2"), std::string::npos) << err;
    EXPECT_TRUE(phoneme("p")->getPhonemes().empty());
}

TEST_F(CHOP_PhonemeTest, VoiceSplitWordsMatchTranscription)
{
    auto burst = [](int n, float a) {
        std::vector<float> v((size_t)n);
        for (int i = 0; i < n; i++)
            v[(size_t)i] = (i & 1) ? a : -a;
        return v;
    };
    auto cat = [](std::vector<std::vector<float>> parts) {
        std::vector<float> v;
        for (auto &p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const std::vector<float> quiet(60, 0.001f);
    const struct {
        const char *name;
        std::vector<std::vector<float>> chans;
        float level;
        int P, W;
        const char *names;
        std::vector<std::string> want;
    } cases[] = {
        {"never loud", {std::vector<float>(400, 0.01f)}, 0.02f, 50, 10, "chan1", {}},
        {"loud throughout", {burst(400, 0.5f)}, 0.02f, 50, 10, "chan1", {"chan1"}},
        {"a short pause", {cat({burst(100, 0.5f), std::vector<float>(20, 0), burst(100, 0.5f)})},
         0.02f, 50, 10, "w", {"w"}},
        {"names a b over 3 words",
         {cat({burst(80, 0.5f), quiet, burst(80, 0.5f), quiet, burst(80, 0.5f), quiet})},
         0.02f, 50, 10, "a b", {"a", "b", "a1"}},
        {"300 then 100", {cat({burst(300, 0.5f), quiet, burst(100, 0.4f), quiet})}, 0.02f, 50,
         10, "x y", {"x", "y"}},
        {"100 then 300", {cat({burst(100, 0.5f), quiet, burst(300, 0.4f), quiet})}, 0.02f, 50,
         10, "x y", {"x", "y"}},
        {"two channels", {cat({burst(100, 0.5f), quiet}), cat({quiet, burst(120, 0.3f)})},
         0.02f, 50, 10, "a b c", {"a", "b"}},
        {"min word 0", {cat({quiet, burst(1, 0.5f), quiet})}, 0.02f, 50, 0, "w", {"w"}},
        {"too short a word", {cat({quiet, burst(5, 0.5f), quiet})}, 0.02f, 50, 10, "w", {}},
    };
    std::string lines;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tracks;
        for (size_t i = 0; i < c.chans.size(); i++)
            tracks.push_back("v" + std::to_string(i));
        std::vector<std::vector<float>> data = c.chans;
        size_t L = 0;
        for (auto &d : data)
            L = std::max(L, d.size());
        for (auto &d : data)
            d.resize(L, 0.0f);
        source("in", tracks, data, 1000);
        if (!node("vs"))
            run("opadd voicesplit vs\nopwire in -0 vs\nopparm vs units samples");
        std::ostringstream parms;
        parms << "opparm vs sillevel " << c.level << " minpause " << c.P << " minword " << c.W
              << " names '" << c.names << "'";
        run(parms.str());
        const CL_Clip *out = cook("vs");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(names(out), c.want);
        EXPECT_EQ(out->getRate(), 1000.0f);
        std::vector<float> in, got{(float)out->getTrackLength(), (float)out->getNumTracks()};
        for (auto &d : data)
            in.insert(in.end(), d.begin(), d.end());
        for (int i = 0; i < out->getNumTracks(); i++) {
            std::vector<float> s = samples(out, i);
            got.insert(got.end(), s.begin(), s.end());
        }
        std::ostringstream head;
        head << "split " << c.level << " " << c.P << " " << c.W << " " << data.size() << " "
             << L;
        lines += referenceLine(head.str(), in, got);
    }
    std::string report;
    EXPECT_EQ(reference("voicesplit_ref.py", lines, &report), 0) << report;
}

// Every word channel is padded to the longest word, so a long word followed
// by many short ones makes a clip of words x longest samples from a small
// input: 6,000 loud samples, then 2,000 one-sample words, would take 12M
// samples (48 MB). The memory budget refuses it before it is allocated.
TEST_F(CHOP_PhonemeTest, VoiceSplitWordsPaddedToTheLongestAreBudgeted)
{
    std::vector<float> v(6000, 0.5f);
    for (int i = 0; i < 2000; i++) {
        v.push_back(0.0f);
        v.push_back(0.5f);
    }
    source("in", {"v"}, {v}, 1000);
    run("opadd voicesplit vs\nopwire in -0 vs\nopparm vs units samples minpause 1 minword 0");
    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t limit = UT_MemoryBudget::getHeld() + 8 * 1024 * 1024;
    UT_MemoryBudget::setLimit(limit);
    UT_MemoryBudget::resetPeakHeld();
    const CL_Clip *out = cook("vs");
    const int64_t peak = UT_MemoryBudget::getPeakHeld();
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(errors("vs").find("memory budget"), std::string::npos) << errors("vs");
    EXPECT_LE(peak, limit);
    // Within the budget the same input splits as before.
    run("opparm vs minpause 2");
    out = cook("vs");
    ASSERT_NE(out, nullptr) << errors("vs");
    EXPECT_EQ(out->getNumTracks(), 1);
    EXPECT_EQ(out->getTrackLength(), 10000);
}

TEST_F(CHOP_PhonemeTest, VoiceSplitNamesAreBounded)
{
    source("in", {"v"}, {std::vector<float>(10, 0.5f)}, 1000);
    run("opadd voicesplit vs\nopwire in -0 vs\nopparm vs units samples minword 0 names "
        "'n[1-5000]'");
    const CL_Clip *out = cook("vs");
    EXPECT_EQ(names(out), (std::vector<std::string>{"n1"}));
    // No name: no channel.
    run("opparm vs names ''");
    EXPECT_EQ(cook("vs")->getNumTracks(), 0);
}

// The lengths in seconds become samples truncated toward zero. At 1000
// samples a second Min Pause Length 0.0509 s is 50 samples, so a pause of
// exactly 50 quiet samples closes the first word (rounded, 51 would not);
// 0.0511 s is 51 and the two bursts stay one word. Min Word Length
// 0.0999 s is 99 samples: the first word's c - s is 149 - 50 = 99 and the
// last word's (L - 1 - s) - (L - c) is 99, both written only when 99.9 is
// truncated (rounded, 100 would drop them).
TEST_F(CHOP_PhonemeTest, VoiceSplitLengthsInSecondsAreTruncatedToSamples)
{
    std::vector<float> v(100, 0.5f);
    v.insert(v.end(), 50, 0.0f);
    v.insert(v.end(), 100, 0.5f);
    source("in", {"v"}, {v}, 1000);
    run("opadd voicesplit vs\nopwire in -0 vs\nopparm vs units seconds minword 0.0999 names 'a b'");
    const struct {
        const char *pause;
        std::vector<std::string> want;
    } cases[] = {{"0.0509", {"a", "b"}}, {"0.0511", {"a"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pause);
        run(std::string("opparm vs minpause ") + c.pause);
        const CL_Clip *out = cook("vs");
        ASSERT_NE(out, nullptr) << errors("vs");
        EXPECT_EQ(names(out), c.want);
    }
}

} // namespace
