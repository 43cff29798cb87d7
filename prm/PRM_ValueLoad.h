// The loops that read the saved forms of parameter values, shared by the
// value classes: the tagged binary packets and the parenthesised word list.
#pragma once

#include <istream>

#include "io/UT_Packet.h"
#include "prm/PRM_Value.h"
#include "util/UT_ErrorManager.h"

// The next word of a text form; false when the stream failed before a word
// (a word that ends at the end of the stream is still a word) or an error
// has been reported.
inline bool PRMnextLoadWord(std::istream &is, UT_String &word,
                            const char *label)
{
    bool got = PRMreadWord(is, word);
    return UTcheckInStream(is, label, got ? 1 : 0) &&
           UTgetErrorSeverity() < UT_SEVERITY_ERROR;
}

// Reads packets until the end packet (code 0) or the end of the stream. A
// packet of another class is warned about and skipped. The packets of the
// class give the elements 0 .. count - 1 in order, one each, through
// element(code, body, pos); those beyond count are warned about once and
// skipped. A packet with settingsCode carries settings of the whole value:
// it goes to element with the current position and takes none. At the end
// packet the elements not given take their defaults. Returns 1 after the
// end packet, 0 when the stream ran out first and -1 when an error was
// reported (the loop stops at once).
template <class Element>
int PRM_Value::loadPackets(std::istream &is, short classId,
                           const char *label, int count, int settingsCode,
                           Element element)
{
    UT_Packet packet;
    int pos = 0;
    for (;;) {
        short packetClass = 0, code = 0;
        std::istream *body = packet.beginBufferedRead(is, packetClass, code);
        if (!body)
            return 0;
        bool positional = true;
        if (packetClass != classId) {
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, label);
        } else if (code == 0) {
            packet.endBufferedRead();
            revertUnloaded(pos, count);
            return 1;
        } else if (code == settingsCode) {
            positional = false;
            element(code, *body, pos);
        } else if (pos >= count) {
            if (pos == count)
                UTaddWarning("PRM", PRM_ERR_TOO_MANY_ELEMENTS, getLabel());
        } else {
            element(code, *body, pos);
        }
        packet.endBufferedRead();
        if (positional)
            ++pos;
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return -1;
    }
}

// Reads the words after "(" up to ")": each goes to element(pos, apply),
// apply being false past count (warned about once). element may read more
// words; it returns false when a read failed. The elements not given take
// their defaults. Returns false when the list was cut short.
template <class Element>
bool PRM_Value::loadWordList(std::istream &is, UT_String &word,
                             const char *label, int count, Element element)
{
    int pos = 0;
    for (;;) {
        if (!PRMnextLoadWord(is, word, label))
            return false;
        if (word == ")")
            break;
        if (pos == count)
            UTaddWarning("PRM", PRM_ERR_TOO_MANY_ELEMENTS, getLabel());
        if (!element(pos, pos < count))
            return false;
        ++pos;
    }
    revertUnloaded(pos, count);
    return true;
}
