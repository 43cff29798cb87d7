/*
 * Checks how a name resolves its token and label, which words it matches, and who owns its text. A
 * text starting with the word "__" lists alternatives: the first word after it becomes the token,
 * and every listed word matches. Names refer to the caller's text until makeOwned() gives them
 * their own, and copies of an owned name must survive its deletion.
 */
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string
str(const char *s)
{
    return s ? s : "<null>";
}

TEST(PRM_NameTest, PlainTokenAndLabelFallback)
{
    PRM_Name labelled("t", "Translate", 1);
    EXPECT_EQ(str(labelled.getToken()), "t");
    EXPECT_EQ(str(labelled.getLabel()), "Translate");
    EXPECT_EQ(labelled.getFlags(), 1);
    EXPECT_EQ(labelled.matches("t"), 1);
    // Matching needs the whole word: neither a longer word, an empty one nor null is accepted.
    EXPECT_EQ(labelled.matches("tx"), 0);
    EXPECT_EQ(labelled.matches(""), 0);
    EXPECT_EQ(labelled.matches(0), 0);

    PRM_Name bare("stdswitcher");
    EXPECT_EQ(str(bare.getLabel()), "stdswitcher");

    PRM_Name end;
    EXPECT_EQ(end.getToken(), nullptr);
    EXPECT_EQ(end.matches("x"), 0);
}

TEST(PRM_NameTest, AlternativeTokens)
{
    struct Case {
        const char *token;
        // Expected from getToken(): the first listed word, or the whole stored text when the list
        // is not accepted.
        const char *canonical;
        const char *name;
        int matches;
    };
    // The "__" marker counts towards the word limit: "__" plus a to o makes 16 words and is
    // refused, "__" plus a to n makes 15 and is read.
    const Case cases[] = {
        { "__ basefile backimage", "basefile", "basefile", 1 },
        { "__ basefile backimage", "basefile", "backimage", 1 },
        { "__ basefile backimage", "basefile", "__", 0 },
        { "__ basefile backimage", "basefile", "back", 0 },
        { "__ prim uv", "prim", "uv", 1 },
        // No listed token: the stored text stays the token, nothing matches.
        { "__", "__", "__", 0 },
        { "__   ", "__   ", "", 0 },
        // Sixteen words in all count as none.
        { "__ a b c d e f g h i j k l m n o", "__ a b c d e f g h i j k l m n o",
          "a", 0 },
        // Fifteen words are still read.
        { "__ a b c d e f g h i j k l m n", "a", "n", 1 },
        // Quoting is honoured when splitting.
        { "__ \"one two\" three", "one two", "three", 1 },
    };
    for (const Case &c : cases) {
        PRM_Name n(c.token, "Label");
        EXPECT_EQ(str(n.getToken()), c.canonical) << c.token;
        EXPECT_EQ(n.matches(c.name), c.matches) << c.token << " / " << c.name;
        // Matching leaves the stored token intact.
        EXPECT_EQ(str(n.getToken()), c.canonical) << c.token;
    }
    // The label falls back to the resolved token, not to the raw text with its marker.
    PRM_Name unlabelled("__ texlayer set");
    EXPECT_EQ(str(unlabelled.getLabel()), "texlayer");
}

TEST(PRM_NameTest, CopiesAndOwnership)
{
    char token[16];
    char label[16];
    std::snprintf(token, sizeof(token), "%s", "size");
    std::snprintf(label, sizeof(label), "%s", "Size");

    PRM_Name referring(token, label, 3);
    PRM_Name copy(referring);
    // Compares addresses, not characters: both names point into the local array, which therefore
    // has to outlive them.
    EXPECT_EQ(copy.getToken(), referring.getToken());  // same text
    EXPECT_EQ(copy.getFlags(), 3);

    PRM_Name owned(token, 0, 2);
    owned.makeOwned();
    // Overwrites the caller's array; a name still referring to it would now read "xxxx".
    std::snprintf(token, sizeof(token), "%s", "xxxx");
    EXPECT_EQ(str(owned.getToken()), "size");
    // A missing label stays missing: the token still serves as the label.
    EXPECT_EQ(str(owned.getLabel()), "size");

    // Copies of an owned name outlive it.
    PRM_Name *source = new PRM_Name(owned);
    PRM_Name assigned;
    assigned = *source;
    PRM_Name constructed(*source);
    // Deleted before the checks, so copies must not depend on the source's lifetime.
    delete source;
    EXPECT_EQ(str(assigned.getToken()), "size");
    EXPECT_EQ(str(constructed.getToken()), "size");
    EXPECT_EQ(assigned.getFlags(), 2);

    PRM_Name end;
    // Taking ownership must keep a null token null, or an end item would stop ending its list.
    end.makeOwned();
    EXPECT_EQ(end.getToken(), nullptr);
}

} // namespace
