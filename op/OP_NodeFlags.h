// The flag set of a node and its stored forms.
#pragma once

#include <cstdint>
#include <iosfwd>

enum {
    OP_FLAG_MODEL = 0x1,
    OP_FLAG_SAVEDATA = 0x2,
    OP_FLAG_PICKED = 0x4,
    OP_FLAG_CURRENT = 0x8,
    OP_FLAG_UNLOAD = 0x10,
    OP_FLAG_COMPRESS = 0x20,
    OP_MARK_DESTROYED = 0x80,
    OP_MARK_FLAGS = 0x100,
    OP_MARK_POSITION = 0x200,
    OP_MARK_INPUTS = 0x400,
    OP_MARK_COMMENT = 0x800,
    OP_MARK_COLOR = 0x1000,
    OP_MARKS_ALL = 0x1F80,
    OP_FLAG_EXPOSED = 0x2000,
    OP_FLAG_INTERRUPTED = 0x4000,
    OP_FLAG_INTERRUPT_GUARD = 0x8000
};

enum { OP_UNLOCKED = 0, OP_HARD_LOCK = 1, OP_SOFT_LOCK = 2 };

class OP_NodeFlags {
public:
    OP_NodeFlags();
    OP_NodeFlags(const OP_NodeFlags &) = delete;
    // Copies every field except modified, current, the change markers and
    // the interrupt guard.
    OP_NodeFlags &operator=(const OP_NodeFlags &other);

    int getOpFlag(char letter) const;
    void setOpFlag(char letter, int on);
    void setOpFlagLetters(const char *letters, const char *const *names)
    {
        myOpLetters = letters;
        myOpNames = names;
    }

    // Reads a stored flag record (see the node loader); reports through
    // the global error manager. Sends no events.
    void load(std::istream &is, int binary);

    uint8_t modified = 0;
    uint8_t timeDependentData = 0;
    uint8_t timeDependent = 0;
    uint8_t cooking = 0;
    uint8_t lock = 0;
    uint8_t forceCook = 0;
    uint8_t alwaysCook = 0;
    uint8_t bypass = 0;
    uint8_t render = 0;
    uint8_t display = 0;
    uint8_t templ = 0;
    uint8_t useDataCache = 1;
    uint32_t word = OP_FLAG_EXPOSED;
    const char *myOpLetters = nullptr;
    const char *const *myOpNames = nullptr;
    uint32_t opBits = 0;

private:
    uint32_t opMask(char letter) const;
    int setByName(const char *name, const char *value);
    void loadText(std::istream &is);
    void loadBinary(std::istream &is);
};
