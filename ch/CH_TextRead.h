// Word and number reads of the channel text form, straight from the
// stream's buffer. Each gives what `is >> word` and `is >> value` give on a
// stream in the C locale (the same characters taken, the same value and the
// same stream state), without the per-read setup of the formatted
// extractors, which dominated the loading of long channels.
#pragma once

#include <iosfwd>
#include <string>

// One word separated by white space, as `is >> word`. False (and failbit,
// word unchanged) when the stream has no further word.
bool CHreadWord(std::istream &is, std::string &word);

// A word of the text form held without a string of its own while it is
// short (every key and token of the form is), so that reading and
// comparing one costs no string calls.
class CH_TextWord {
public:
    // The word (it ends at a NUL it holds, as any C text does).
    const char *c_str() const { return myLong.empty() ? myShort : myLong.c_str(); }
    size_t size() const { return mySize; }
    // Whether the whole word is text.
    bool operator==(const char *text) const;
    bool operator!=(const char *text) const { return !(*this == text); }
    // Whether the word is the one character c.
    bool isToken(char c) const { return mySize == 1 && c_str()[0] == c; }

private:
    friend bool CHreadWord(std::istream &is, CH_TextWord &word);
    char myShort[32] = {};
    size_t mySize = 0;
    std::string myLong; // the word once it outgrows myShort
};

// The same read into a CH_TextWord.
bool CHreadWord(std::istream &is, CH_TextWord &word);

// One float, as `is >> value`: white space skipped, then the longest
// sign-digits-point-exponent prefix taken and converted. On a failed
// conversion value is 0 (±FLT_MAX when it overflows) and failbit is set;
// when there is nothing left to read, value is unchanged. False when the
// stream has failed.
bool CHreadFloat(std::istream &is, float &value);
