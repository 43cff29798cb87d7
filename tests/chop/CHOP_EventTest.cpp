// The Event operator: envelope stages of events started by rising gates,
// cook after cook, against a Python transcription; the channels without
// events; and the budget on the events one cook may start.
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Event.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Budget.h"

namespace {

using EventSamples = std::vector<float>;

class CHOP_EventTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd event e");
    }
    // The gate channel of the next cook (a new file, so the source cooks
    // again).
    void gates(const EventSamples &g)
    {
        const std::string name = "g" + std::to_string(myFile++);
        std::ostringstream text;
        text << "{ rate = 30 start = 0 tracklength = " << g.size() << " tracks = 1\n{ name = g data =";
        for (float v : g)
            text << " " << v;
        text << " }\n}\n";
        ASSERT_TRUE(kvtest::writeFile(dir.file(name + ".clip"), text.str()));
        if (!node("g"))
            run("opadd file g; opwire g -0 e");
        run("opparm g file '" + dir.file(name + ".clip") + "'");
    }
    int myFile = 0;
};

TEST_F(CHOP_EventTest, Layout)
{
    kvtest::expectChopLayout("event", {13},
        {{"index", PRM_WORD_STRING, 1, "index", ""},
         {"value", PRM_WORD_STRING, 1, "value", ""},
         {"state", PRM_WORD_STRING, 1, "state", ""},
         {"input", PRM_WORD_STRING, 1, "input", ""},
         {"time", PRM_WORD_STRING, 1, "time", ""},
         {"attackt", PRM_WORD_FLOAT, 1, "2", nullptr},
         {"attackl", PRM_WORD_FLOAT, 1, "1", nullptr},
         {"decayt", PRM_WORD_FLOAT, 1, "1", nullptr},
         {"sustaint", PRM_WORD_FLOAT, 1, "1", nullptr},
         {"sustainmin", PRM_WORD_FLOAT, 1, "0.5", nullptr},
         {"sustainmax", PRM_WORD_FLOAT, 1, "1", nullptr},
         {"releaset", PRM_WORD_FLOAT, 1, "3", nullptr},
         {"releasel", PRM_WORD_FLOAT, 1, "0", nullptr}});
}

TEST_F(CHOP_EventTest, StagesAcrossCooksAgainstTranscription)
{
    struct Parms {
        const char *what;
        float p[8];
    } sets[] = {
        {"ramps", {0.5f, 1, 0.5f, 0.5f, 0.4f, 0.8f, 1, 0.1f}},
        // Attack 0 reaches the attack level at the first step; a short
        // sustain repeats while the gate is held.
        {"instant attack", {0, 2, 0.25f, 0.0005f, 1, 1.5f, 0.5f, 0}},
    };
    for (const Parms &set : sets) {
        SCOPED_TRACE(set.what);
        static const char *tokens[] = {"attackt",    "attackl",    "decayt",   "sustaint",
                                       "sustainmin", "sustainmax", "releaset", "releasel"};
        std::ostringstream parms, json;
        parms << "opparm e";
        json << "{\"parms\":[";
        for (int i = 0; i < 8; i++) {
            parms << " " << tokens[i] << " " << set.p[i];
            json << (i ? "," : "") << set.p[i];
        }
        json << "],\"cooks\":[";
        // Fresh gate memory: a new node for each set.
        run("oprm e; opadd event e");
        if (node("g"))
            run("opwire g -0 e");
        run(parms.str());
        for (int k = 0; k < 48; k++) {
            // Three gates, then one (the events of indices 1 and 2 end).
            EventSamples g;
            for (int i = 0; i < (k < 36 ? 3 : 1); i++)
                g.push_back(((k + 2 * i) / 3 + i) % 4 == 0 && k != 1 ? 0.0f : 1.0f);
            if (k == 0)
                g[0] = 1; // on at the first cook: no event
            if (k >= 20 && k < 30)
                g[0] = k % 2 ? 1.0f : 0.0f; // index 0 rises again while it runs
            gates(g);
            const float t = k * 0.125f;
            CL_Clip *out = cook("e", t);
            ASSERT_NE(out, nullptr) << errors("e");
            json << (k ? ",\n" : "") << "{\"t\":" << t << ",\"gates\":" << kvtest::ChopRefCases::list(g);
            for (const char *key : {"index", "value", "state", "input", "time"})
                json << ",\"" << key << "\":" << kvtest::ChopRefCases::list(samples(out, key));
            json << "}";
            if (k == 0) {
                // No events: the five channels hold one sample of 0.
                EXPECT_EQ(names(out), (std::vector<std::string>{"index", "value", "state",
                                                                "input", "time"}));
                EXPECT_EQ(samples(out, "value"), EventSamples{0});
            }
        }
        json << "]}\n";
        std::string report;
        EXPECT_EQ(reference("event_ref.py", json.str(), &report), 0) << report;
        EXPECT_GT(dynamic_cast<CHOP_Event *>(node("e"))->getEvents().size(), 0u);
    }
}

TEST_F(CHOP_EventTest, EmptyNamesAndBudget)
{
    run("opparm e value '' time ''");
    gates({0, 0});
    cook("e", 0);
    gates({1, 0});
    CL_Clip *out = cook("e", 0.5f);
    ASSERT_NE(out, nullptr) << errors("e");
    EXPECT_EQ(names(out), (std::vector<std::string>{"index", "state", "input"}));
    EXPECT_EQ(samples(out, "index"), EventSamples{0});
    // The events alive and those a cook starts must fit the memory budget
    // before any starts: 4096 rising gates against 64 KB left.
    auto *e = dynamic_cast<CHOP_Event *>(node("e"));
    gates(EventSamples(4096, 0.0f));
    ASSERT_NE(cook("e", 1), nullptr);
    const size_t before = e->getEvents().size();
    gates(EventSamples(4096, 1.0f));
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (64 << 10));
    EXPECT_EQ(cook("e", 1.5f), nullptr);
    UT_MemoryBudget::setLimit(saved);
    EXPECT_NE(errors("e").find("budget"), std::string::npos) << errors("e");
    EXPECT_LE(e->getEvents().size(), before);
}

} // namespace
