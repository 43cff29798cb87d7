// Base of the gadgets that accept drag-and-drop data.
#pragma once

#include <cstdint>

class UT_DropTarget
{
public:
    UT_DropTarget() : myWord0(0), myWord1(0) {}
    virtual ~UT_DropTarget();

    // Non-zero when data of the type (and, when given, this data) can be
    // dropped here.
    virtual int canDrop(const char *type, void *data) = 0;

    // 1 when canDrop(type, 0) answers non-zero, else 0.
    virtual int canDropType(const char *type);

    // Notifications of a drag passing over the target; they do nothing
    // here.
    virtual void dragEnter();
    virtual void dragOver(int accepted);
    virtual void dragEnd();

protected:
    // Two 32-bit words for the derived classes; both 0 after construction.
    std::int32_t myWord0;
    std::int32_t myWord1;
};
