// Test fixture of parameter values and lists: a fresh, current command
// manager (the project's channel manager), a channel collection owned by
// the test, an empty global error list, and helpers to build saved forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Install.h"
#include "cmd/CMD_Install.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "expr/EXPR_Install.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

// SetUp builds the command manager first and the collection on top of it, and TearDown takes them
// down in reverse, so every test starts from the same global state. The static helpers read the
// global error list and assemble byte strings that tests feed to a value's binary load.
class PrmTestFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // Expressions such as findfile resolve names against this folder, so it is set before the
        // modules and manager exist.
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        kvtest::installModules({&EXPRmoduleHooks, &CHmoduleHooks, &CMDmoduleHooks});
        myManager = new CMD_Manager("kelvo");
        myManager->makeCurrent();
        myManager->setOutputStream(&myOut);
        myManager->setErrorStream(&myErr);
        myCollection = new CH_Collection(myManager);
        EXPRerrorNumber = 0;
        // Cleared last, so messages raised during setup cannot count in a test's severity checks.
        UTgetErrorManager()->clearErrors();
    }

    void TearDown() override
    {
        // The collection was built on the manager, so it goes first.
        delete myCollection;
        myCollection = nullptr;
        delete myManager;
        myManager = nullptr;
        CH_Manager::clearCurrent();
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }

    static bool hasMessage(const char *family, int code)
    {
        // The result is an index, so 0 already means found.
        return UTfindError(family, code) >= 0;
    }
    static int severity() { return UTgetErrorSeverity(); }
    static void clearErrors() { UTgetErrorManager()->clearErrors(); }

    static std::string str(const UT_String &s)
    {
        // A null buffer gets its own text, which keeps it distinct from "" in comparisons.
        return s.buffer() ? s.buffer() : "<null>";
    }

    // Saved binary forms: big-endian numbers, saved strings and packets.
    static std::string be32(uint32_t v)
    {
        std::string s(4, '\0');
        s[0] = char(v >> 24);
        s[1] = char(v >> 16);
        s[2] = char(v >> 8);
        s[3] = char(v);
        return s;
    }
    static std::string be16(uint16_t v)
    {
        std::string s(2, '\0');
        s[0] = char(v >> 8);
        s[1] = char(v);
        return s;
    }
    static std::string beFloat(float f)
    {
        uint32_t v;
        // Copies the bit pattern, not the number: 1.0f gives 3F 80 00 00.
        std::memcpy(&v, &f, 4);
        return be32(v);
    }
    static std::string savedString(const std::string &text)
    {
        return be16((uint16_t)text.size()) + text;
    }
    static std::string packet(int classId, int code, const std::string &body)
    {
        // The size counts its own 8 header bytes (4 + 2 + 2): a be32 body gives 12, an empty one
        // 8.
        return be32((uint32_t)(8 + body.size())) + be16((uint16_t)classId) +
               be16((uint16_t)code) + body;
    }

    CMD_Manager *myManager = nullptr;
    CH_Collection *myCollection = nullptr;
    std::ostringstream myOut, myErr;
};

// Class packet identifiers of the stored classes used here.
enum { PK_ANIMATED = 10, PK_ORDINAL = 11, PK_STRING = 12, PK_PARMLIST = 13 };
