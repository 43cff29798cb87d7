// A numbered list of stored values (a palette of settings): an entry is
// stored from a source value and recalled into the palette's own value,
// and the whole palette is saved to and loaded from a file of value text
// records (the count, then the entries from the highest index down).
#pragma once

#include "io/VFS_Open.h"
#include "ui/UI_Value.h"

#include <iosfwd>
#include <memory>
#include <stdint.h>
#include <vector>

class UI_ValuePalette : public UI_Value
{
public:
    UI_ValuePalette();
    explicit UI_ValuePalette(int count);
    ~UI_ValuePalette() override;

    const char *className() const override { return "UI_ValuePalette"; }

    // A source that goes away is forgotten.
    void objectDeleted(UI_Object *gone) override;
    void setSource(UI_Value *value);
    UI_Value *getSource() const { return mySource; }
    // Entry i, made empty when the slot is (the list grows as needed);
    // null for a negative i.
    UI_Value *getEntry(int i);
    // Entry i, or null when i is out of range or the slot empty.
    UI_Value *entry(int i) const;
    int getEntryCount() const { return int(myEntries.size()); }

    virtual int recall(int i);
    virtual int store(int i);
    virtual int remove(int i);
    virtual void clear();
    // Answers the stream's state (1 when everything was written).
    virtual int save(std::ostream &out);
    // Answers the number of records read; a file that claims more records
    // than it holds gives the ones it holds.
    virtual int load(std::istream &in);

    // Through io's door with the caller's access; the fallback name is
    // looked up on the UI path when the path cannot be opened.
    int loadFile(const char *path, const char *fallbackName,
                 const VFS_Access *access = nullptr);
    int saveFile(const char *path, const VFS_Access *access = nullptr);
    int reloadIfChanged(const char *path, const char *fallbackName,
                        const VFS_Access *access = nullptr);
    int isModified() const { return myModified & 1; }

private:
    std::vector<std::unique_ptr<UI_Value>> myEntries;
    UI_Value *mySource;
    int64_t myFileTime;
    uint8_t myModified;
};
