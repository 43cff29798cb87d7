/*
 * Holds a token and label that are borrowed from the caller until the name is made owned. A token
 * starting with "__" is a word list: its first word is a marker, the second is the canonical
 * token, and matching accepts every word after the marker. Lookups split a fresh copy on each
 * call, so the stored token stays intact.
 */
#include "prm/PRM_Name.h"

#include <cstring>

namespace {

// A "__" token lists at most this many words; more count as none.
const int MAX_ALT_WORDS = 15;

inline bool
isAltToken(const char *token)
{
    return token && token[0] == '_' && token[1] == '_';
}

// The canonical token of "__" names; valid until the next request on the
// same thread.
UT_String &
sharedToken()
{
    thread_local UT_String theToken;
    return theToken;
}

// Splits a copy of token into words; returns the word count (0 when there
// are more than MAX_ALT_WORDS words).
int
splitAltToken(const char *token, UT_String &copy, char **words)
{
    // The words point into copy, so the caller must keep copy alive while using them.
    copy.assign(token);
    int n = copy.parseArgs(words, MAX_ALT_WORDS + 1);
    return n < 0 ? 0 : n;
}

} // namespace

PRM_Name::PRM_Name(const char *token, const char *label, unsigned short flags)
    : myToken(token), myLabel(label), myFlags(flags), myOwned(false)
{
}

PRM_Name::PRM_Name(const PRM_Name &src)
    : myToken(src.myToken), myLabel(src.myLabel), myFlags(src.myFlags),
      myOwned(false)
{
    if (src.myOwned)
        makeOwned();
}

PRM_Name &
PRM_Name::operator=(const PRM_Name &src)
{
    if (this == &src)
        return *this;
    // Borrows src's text first; makeOwned below then duplicates it if src is owned, so the two
    // names don't share storage.
    myToken = src.myToken.buffer();
    myLabel = src.myLabel.buffer();
    myFlags = src.myFlags;
    myOwned = false;
    if (src.myOwned)
        makeOwned();
    return *this;
}

PRM_Name::~PRM_Name()
{
}

void
PRM_Name::makeOwned()
{
    // A null label stays null, which keeps getLabel's fallback to the token working.
    if (myToken.buffer())
        myToken.makeOwned();
    if (myLabel.buffer())
        myLabel.makeOwned();
    myOwned = true;
}

void
PRM_Name::setToken(const char *token)
{
    // Keep ownership consistent: an owned name copies new text too.
    if (myOwned && token)
        myToken.assign(token);
    else
        myToken = token;
}

void
PRM_Name::setLabel(const char *label)
{
    if (myOwned && label)
        myLabel.assign(label);
    else
        myLabel = label;
}

// For "__a rad radius" this returns "rad", held in the per-thread buffer that the next such call
// overwrites. With no second word, the raw token comes back.
const char *
PRM_Name::getToken() const
{
    const char *token = myToken.buffer();
    if (!isAltToken(token))
        return token;
    UT_String copy;
    char *words[MAX_ALT_WORDS + 1];
    if (splitAltToken(token, copy, words) < 2)
        return token;
    UT_String &shared = sharedToken();
    shared.assign(words[1]);
    return shared.buffer();
}

int
PRM_Name::hasAlternatives() const
{
    return isAltToken(myToken.buffer()) ? 1 : 0;
}

const char *
PRM_Name::getLabel() const
{
    if (myLabel.buffer())
        return myLabel.buffer();
    // For a "__" name this fallback is also the shared buffer, so copy it before asking for
    // another token.
    return getToken();
}

void
PRM_Name::appendMatchedNames(std::vector<std::string> &out) const
{
    const char *token = myToken.buffer();
    if (!token)
        return;
    if (!isAltToken(token)) {
        out.emplace_back(token);
        return;
    }
    UT_String copy;
    char *words[MAX_ALT_WORDS + 1];
    int n = splitAltToken(token, copy, words);
    for (int i = 1; i < n; ++i)
        out.emplace_back(words[i]);
}

int
PRM_Name::matches(const char *name) const
{
    const char *token = myToken.buffer();
    if (!token || !name)
        return 0;
    if (!isAltToken(token))
        return std::strcmp(token, name) == 0 ? 1 : 0;
    UT_String copy;
    char *words[MAX_ALT_WORDS + 1];
    int n = splitAltToken(token, copy, words);
    // Starts at 1 to skip the marker: "__a rad radius" matches "rad" and "radius", but neither
    // "__a" nor the whole string.
    for (int i = 1; i < n; ++i) {
        if (std::strcmp(words[i], name) == 0)
            return 1;
    }
    return 0;
}
