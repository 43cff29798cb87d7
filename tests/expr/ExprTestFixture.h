// Test fixture for the expression language: the standard value types,
// operators and function sets and the two environment variable types are
// installed once per process; every test starts and ends with a cleared
// expression error number and an empty global error list.
#pragma once

#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class ExprTestFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installStandardSets(); }

    static void installStandardSets()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        EXPRinitStandard();
    }

    void SetUp() override
    {
        installStandardSets();
        EXPRclearError();
        UTgetErrorManager()->clearErrors();
    }

    void TearDown() override
    {
        EXPRclearError();
        UTgetErrorManager()->clearErrors();
    }

    // One evaluation of a fresh expression as a float, for ctx when one is
    // given; *error receives the error number it left (the number is
    // cleared before and after).
    static float evalFloat(const char *source, int *error = nullptr,
                           const EXPR_Context *ctx = nullptr)
    {
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, source);
        EXPRclearError();
        float value = ctx ? EXPRevalFloat(expr, *ctx) : EXPRevalFloat(expr);
        if (error)
            *error = EXPRerrorNumber;
        EXPRclearError();
        EXPRfreeExpression(expr);
        return value;
    }

    // The same as a text.
    static std::string evalString(const char *source, int *error = nullptr)
    {
        EXPR_Expression *expr = EXPRnewExpression();
        EXPRsetSource(expr, source);
        EXPRclearError();
        char *text = EXPRevalString(expr);
        if (error)
            *error = EXPRerrorNumber;
        EXPRclearError();
        std::string result = text ? text : "<null>";
        free(text);
        EXPRfreeExpression(expr);
        return result;
    }
};

// For tests that call handlers and conversions directly: cells made through
// keep() are freed after each test.
class ExprCellFixture : public ExprTestFixture {
protected:
    void TearDown() override
    {
        for (EXPR_Value *c : cells)
            EXPRfreeValue(c);
        cells.clear();
        ExprTestFixture::TearDown();
    }

    EXPR_Value *keep(EXPR_Value *c)
    {
        cells.push_back(c);
        return c;
    }
    EXPR_Value *num(float f)
    {
        EXPR_Value *c = keep(EXPRnewValue(EXPR_TYPE_FLOAT));
        c->data.f = f;
        return c;
    }

    std::vector<EXPR_Value *> cells;
};
