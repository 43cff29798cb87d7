/*
 * setNode and the destructor keep the owner registered among the dependents of exactly the node it
 * reads, leaving the old source before joining a new one. Kind bits say what is depended on, and
 * optional marks narrow that to certain parameters. The heap weight is recounted after a load or a
 * new mark.
 */
#include "op/OP_ExtraInput.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>

#include "op/OP_Node.h"
#include "util/UT_Endian.h"

OP_ExtraInput::~OP_ExtraInput()
{
    // Leave the source's dependents; the base only knows outputs.
    if (mySource)
        mySource->removeDependent(myOwner);
    mySource = nullptr;
}

int64_t OP_ExtraInput::linkBytes()
{
    return int64_t(sizeof(OP_ExtraInput)) + 16 + 2 * int64_t(sizeof(void *));
}

void OP_ExtraInput::countHeld()
{
    const char *path = getPath();
    myHeld.set(linkBytes() + int64_t(myMarks.capacity() / 8) +
               (path ? int64_t(std::strlen(path)) : 0));
}

void OP_ExtraInput::reset()
{
    myKinds = 0;
    myMarksInUse = 0;
    std::fill(myMarks.begin(), myMarks.end(), false);
}

void OP_ExtraInput::setNode(OP_Node *node)
{
    if (mySource)
        mySource->removeDependent(myOwner);
    mySource = node;
    if (mySource)
        mySource->addDependent(myOwner);
}

OP_Node *OP_ExtraInput::detachSource()
{
    OP_Node *source = mySource;
    mySource = nullptr;
    return source;
}

int OP_ExtraInput::releaseIfSource(OP_Node *node)
{
    if (!node || mySource != node)
        return 0;
    setNode(nullptr);
    return 1;
}

void OP_ExtraInput::addParmMark(int index)
{
    if (index < 0) {
        myMarksInUse = 0;
        return;
    }
    // Growing eight past the index spares a resize for close neighbours: index 5 on an empty
    // vector makes 13 entries, so marks up to 12 fit.
    if ((int)myMarks.size() <= index)
        myMarks.resize(index + 8, false);
    myMarks[index] = true;
    countHeld();
    myMarksInUse = 1;
}

int OP_ExtraInput::hasParm(int index) const
{
    if (!myMarksInUse)
        return 1;
    return index >= 0 && index < (int)myMarks.size() && myMarks[index];
}

int OP_ExtraInput::load(std::istream &is, int binary, const char *label)
{
    const int loaded = OP_Input::load(is, binary, label);
    // Counted before the failure check, since a load that fails may still have stored a path.
    countHeld();
    if (!loaded)
        return 0;
    if (binary) {
        uint32_t kinds = 0;
        if (!UTread(is, &kinds, 1))
            return 0;
        myKinds = kinds;
        return 1;
    }
    // The kinds are the rest of the current line. Each known word adds its bit, so "parameter
    // flag" adds 1 and 4, and unknown words are passed over.
    std::string line;
    std::getline(is, line);
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
        if (w == "parameter")
            myKinds |= 1;
        else if (w == "data")
            myKinds |= 2;
        else if (w == "flag")
            myKinds |= 4;
        else if (w == "name")
            myKinds |= 8;
    }
    return 1;
}
