/*
 * Copies a node's flags, looks up operator-specific flags by letter, and reads a stored flag
 * record in text or binary form. The flags are spread over single-byte fields, the bits of word,
 * and opBits, where a flag's bit is the position of its letter in myOpLetters. load() picks the
 * reader, and both readers turn to the operator's letters for a flag that is not built in, so
 * setOpFlagLetters() has to come before loading a record that holds such flags. Problems are
 * reported through the global error manager, and a reader stops once the severity there reaches
 * error.
 */
#include "op/OP_NodeFlags.h"

#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "op/OP_Error.h"
#include "util/UT_ErrorManager.h"

OP_NodeFlags::OP_NodeFlags() = default;

OP_NodeFlags &OP_NodeFlags::operator=(const OP_NodeFlags &o)
{
    if (this == &o)
        return *this;
    const uint32_t keep = OP_FLAG_CURRENT | OP_MARKS_ALL | OP_FLAG_INTERRUPT_GUARD;
    timeDependentData = o.timeDependentData;
    timeDependent = o.timeDependent;
    cooking = o.cooking;
    lock = o.lock;
    forceCook = o.forceCook;
    alwaysCook = o.alwaysCook;
    bypass = o.bypass;
    render = o.render;
    display = o.display;
    templ = o.templ;
    useDataCache = o.useDataCache;
    // Bits in keep stay as they are here, the others come from o: with word 0x2008 here and 0x0021
    // there, 0x8 is kept and the result is 0x0029.
    word = (word & keep) | (o.word & ~keep);
    // Only the pointers are copied, so both nodes share the tables, which must outlive them.
    myOpLetters = o.myOpLetters;
    myOpNames = o.myOpNames;
    opBits = o.opBits;
    return *this;
}

uint32_t OP_NodeFlags::opMask(char letter) const
{
    if (!myOpLetters)
        return 0;
    const char *p = strchr(myOpLetters, letter);
    // strchr() also matches the terminating null, so letter 0 would get a bit of its own without
    // the second test.
    if (!p || !letter)
        return 0;
    long pos = p - myOpLetters;
    // With letters "xyz", 'z' is at position 2 and gives mask 4. Positions from 32 on have no bit
    // in opBits, and shifting by them would be undefined.
    return pos < 32 ? (1u << pos) : 0;
}

int OP_NodeFlags::getOpFlag(char letter) const
{
    uint32_t m = opMask(letter);
    return m && (opBits & m) ? 1 : 0;
}

void OP_NodeFlags::setOpFlag(char letter, int on)
{
    // An unknown letter gives mask 0, and both branches then leave opBits as it was.
    uint32_t m = opMask(letter);
    if (on)
        opBits |= m;
    else
        opBits &= ~m;
}

void OP_NodeFlags::load(std::istream &is, int binary)
{
    if (binary)
        loadBinary(is);
    else
        loadText(is);
    // Tested after the reader has finished, because the lock entry may stand anywhere in the
    // record. A soft lock (2) leaves the time flags alone.
    if (lock == 1) {
        timeDependent = 0;
        timeDependentData = 0;
    }
}

namespace {
// Splits a line into words; double quotes group words.
std::vector<std::string> splitWords(const std::string &line, size_t max)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && words.size() < max) {
        while (i < line.size() && isspace((unsigned char)line[i]))
            i++;
        if (i >= line.size())
            break;
        std::string w;
        // A pair of quotes with nothing between them gives an empty word, and an unclosed quote
        // runs to the end of the line. A quote inside an unquoted word is an ordinary character.
        if (line[i] == '"') {
            i++;
            while (i < line.size() && line[i] != '"')
                w += line[i++];
            if (i < line.size())
                i++;
        } else {
            while (i < line.size() && !isspace((unsigned char)line[i]))
                w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}
} // namespace

int OP_NodeFlags::setByName(const char *name, const char *value)
{
    // Only the second character decides: "on" sets the flag, while "off" and the one-character "1"
    // clear it.
    int on = strlen(value) >= 2 && value[1] == 'n';
    auto setWord = [this, on](uint32_t bit) {
        if (on)
            word |= bit;
        else
            word &= ~bit;
    };
    // The lock has three states, so it compares the whole value instead of using on; an unknown
    // value unlocks.
    if (!strcmp(name, "lock")) {
        lock = (!strcmp(value, "on") || !strcmp(value, "hard"))
                   ? 1
                   : (!strcmp(value, "soft") ? 2 : 0);
    } else if (!strcmp(name, "current"))
        setWord(OP_FLAG_CURRENT);
    else if (!strcmp(name, "bypass"))
        bypass = on;
    else if (!strcmp(name, "compress"))
        setWord(OP_FLAG_COMPRESS);
    else if (!strcmp(name, "display"))
        display = on;
    else if (!strcmp(name, "exposed"))
        setWord(OP_FLAG_EXPOSED);
    else if (!strcmp(name, "model"))
        setWord(OP_FLAG_MODEL);
    else if (!strcmp(name, "picked"))
        setWord(OP_FLAG_PICKED);
    else if (!strcmp(name, "render"))
        render = on;
    else if (!strcmp(name, "savedata"))
        setWord(OP_FLAG_SAVEDATA);
    else if (!strcmp(name, "template"))
        templ = on;
    else if (!strcmp(name, "unload"))
        setWord(OP_FLAG_UNLOAD);
    else {
        // The names run parallel to the letters: entry i names the flag of letter i. Built-in
        // names were tried first and win over an operator flag of the same name.
        if (myOpNames && myOpLetters) {
            size_t n = strlen(myOpLetters);
            for (size_t i = 0; i < n; i++)
                if (myOpNames[i] && !strcmp(myOpNames[i], name)) {
                    setOpFlag(myOpLetters[i], on);
                    return 1;
                }
        }
        UTaddWarning("OP", OP_ERR_UNKNOWN_FLAG, name);
        return 0;
    }
    return 1;
}

void OP_NodeFlags::loadText(std::istream &is)
{
    std::string line;
    char c;
    while (line.size() < 1024 && is.get(c) && c != '\n')
        line += c;
    // What lies past the first 1024 characters still belongs to the flag
    // line: it is passed over, so that the next entry starts on the next
    // line instead of inside this one.
    if (line.size() == 1024)
        while (is.get(c) && c != '\n') {
        }
    std::vector<std::string> w = splitWords(line, 512);
    size_t i = 0;
    if (i < w.size() && w[i] == "flags")
        i++;
    // The expected form is "flags = lock off display on", where the leading word may be absent but
    // the "=" may not.
    if (i >= w.size() || w[i] != "=") {
        UTaddError("OP", OP_ERR_BAD_FLAG, i < w.size() ? w[i].c_str() : "");
        return;
    }
    i++;
    // Takes name and value in pairs. "flags = lock soft bypass" sets lock to 2 and leaves i on
    // "bypass", which is reported below as a bad count.
    for (; i + 1 < w.size(); i += 2) {
        setByName(w[i].c_str(), w[i + 1].c_str());
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return;
    }
    if (i < w.size())
        UTaddError("OP", OP_ERR_BAD_FLAG, "flag count");
}

void OP_NodeFlags::loadBinary(std::istream &is)
{
    // Every byte read is checked as the other stored forms are: the end of
    // the data and a failed read each report their own error.
    for (;;) {
        int letter = is.get();
        if (!UTcheckInStream(is, "OP Flag Read", 0))
            return;
        // The end letter has no value byte, so it is tested before the second read.
        if (letter == 'E')
            return;
        int value = is.get();
        if (!UTcheckInStream(is, "OP Flag Read", 0))
            return;
        int on = value == 1;
        switch (letter) {
        // The lock keeps the byte itself, since it has more than two states; the other flags are
        // on only for a value of exactly 1.
        case 'l': lock = (uint8_t)value; break;
        case 'C': word = on ? word | OP_FLAG_CURRENT : word & ~OP_FLAG_CURRENT; break;
        case 'b': bypass = on; break;
        case 'c': word = on ? word | OP_FLAG_COMPRESS : word & ~OP_FLAG_COMPRESS; break;
        case 'd': display = on; break;
        case 'e': word = on ? word | OP_FLAG_EXPOSED : word & ~OP_FLAG_EXPOSED; break;
        case 'm': word = on ? word | OP_FLAG_MODEL : word & ~OP_FLAG_MODEL; break;
        case 'p': word = on ? word | OP_FLAG_PICKED : word & ~OP_FLAG_PICKED; break;
        case 'r': render = on; break;
        case 's': word = on ? word | OP_FLAG_SAVEDATA : word & ~OP_FLAG_SAVEDATA; break;
        case 't': templ = on; break;
        case 'u': word = on ? word | OP_FLAG_UNLOAD : word & ~OP_FLAG_UNLOAD; break;
        default:
            // The value byte of an unknown letter is already consumed, so the next read starts on
            // the next letter.
            if (opMask((char)letter))
                setOpFlag((char)letter, on);
            else
                UTaddWarning("OP", OP_ERR_UNKNOWN_BINARY_FLAG);
        }
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return;
    }
}
