#include "ui/UI_ValuePalette.h"

#include "sys/SYS_File.h"
#include "ui/UI_Manager.h"
#include "util/UT_Diagnostic.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

namespace {

// The bytes of values one palette file may make: a record of two bytes
// makes a whole value, so the file's size alone does not bound them.
const size_t thePaletteBytes = size_t(16) << 20;

// The heap block the smallest copied text takes (an empty one among them).
const size_t theTextBlockBytes = 32;

// The bytes a value read from a record of recordBytes holds: the value and
// its payload. A list of texts holds a pointer and a heap block for each
// entry, however short its text in the file (two bytes make an entry),
// and its texts' bytes, which the record held.
size_t heldBytes(const UI_Value &v, size_t recordBytes)
{
    const size_t count = size_t(std::max(v.getCount(), 0));
    if (v.getType() == UI_Value::STRING_ARRAY)
        return sizeof(UI_Value) + recordBytes +
               count * (sizeof(char *) + theTextBlockBytes);
    const char *text =
        v.getType() == UI_Value::STRING ? v.getStringPointer() : nullptr;
    return sizeof(UI_Value) +
           std::max((text ? std::strlen(text) : 0) + count * sizeof(float),
                    recordBytes);
}

// The path with variables and "~" expanded.
std::string expandedPath(const char *path)
{
    UI_Value v(path);
    v.expandVariables();
    v.expandHome();
    const char *s = v.getStringPointer();
    return s ? s : "";
}

VFS_Access accessOf(const VFS_Access *access)
{
    return access ? *access : VFS_Access::trusted();
}

} // namespace

UI_ValuePalette::UI_ValuePalette()
    : mySource(nullptr), myFileTime(0), myModified(0)
{
}

UI_ValuePalette::UI_ValuePalette(int count) : UI_ValuePalette()
{
    myEntries.resize(size_t(count > 0 ? count : 0));
}

UI_ValuePalette::~UI_ValuePalette() { setSource(nullptr); }

void UI_ValuePalette::setSource(UI_Value *value)
{
    if (mySource)
    {
        mySource->removeDependent(this);
        removeDependent(mySource);
    }
    mySource = value;
    if (value)
    {
        value->addDependent(this);
        addDependent(value);
        setValue(*value);
    }
}

void UI_ValuePalette::objectDeleted(UI_Object *gone)
{
    if (gone && gone == mySource)
        mySource = nullptr;
    UI_Value::objectDeleted(gone);
}

UI_Value *UI_ValuePalette::getEntry(int i)
{
    if (i < 0)
        return nullptr;
    if (size_t(i) >= myEntries.size())
        myEntries.resize(size_t(i) + 1);
    if (!myEntries[size_t(i)])
        myEntries[size_t(i)].reset(new UI_Value());
    return myEntries[size_t(i)].get();
}

UI_Value *UI_ValuePalette::entry(int i) const
{
    return i >= 0 && size_t(i) < myEntries.size() ? myEntries[size_t(i)].get()
                                                   : nullptr;
}

int UI_ValuePalette::recall(int i)
{
    UI_Value *e = entry(i);
    if (!e)
        return 0;
    setValue(*e);
    changed(e, 1);
    return 1;
}

int UI_ValuePalette::store(int i)
{
    UI_Value *e = getEntry(i);
    if (!e)
        return 0;
    UI_Value *from = mySource ? mySource : this;
    e->setValue(*from);
    e->changed(from, 1);
    myModified |= 1;
    return 1;
}

int UI_ValuePalette::remove(int i)
{
    if (i < 0)
        return 0;
    if (size_t(i) < myEntries.size())
        myEntries.erase(myEntries.begin() + i);
    myModified |= 1;
    return 1;
}

void UI_ValuePalette::clear()
{
    myEntries.clear();
    myFileTime = 0;
    myModified = 0;
}

int UI_ValuePalette::save(std::ostream &out)
{
    out << myEntries.size() << '\n';
    for (size_t i = myEntries.size(); i-- > 0;)
    {
        // An empty slot is written as an empty text, read back as one.
        if (myEntries[i])
            myEntries[i]->save(out);
        else
            out << "\"\n";
    }
    myModified = 0;
    return out.good() ? 1 : 0;
}

int UI_ValuePalette::load(std::istream &in)
{
    long n = 0;
    if (!(in >> n))
        n = 0;
    if (n <= 0)
    {
        // No records to read: the count read is the answer, the entries
        // stay as they are.
        myModified = 0;
        return n < INT_MIN ? INT_MIN : int(n);
    }
    // The records are read before any slot is made: a count beyond the
    // records that follow makes no room for them.
    std::vector<std::unique_ptr<UI_Value>> read;
    // The text records: their entries announce the new text as a text
    // record read into the entry itself does.
    std::vector<char> texts;
    size_t bytes = 0;
    for (long k = 0; k < n; k++)
    {
        // Twice the bytes while the records wait for their slots.
        if (bytes > thePaletteBytes / 2)
        {
            UTprintError("UI_ValuePalette: the palette's records pass %zu "
                         "bytes of values: the rest are not read.\n",
                         thePaletteBytes);
            break;
        }
        std::unique_ptr<UI_Value> v(new UI_Value());
        const std::streampos before = in.tellg();
        const int loaded = v->load(in);
        texts.push_back(loaded && v->getType() == UI_Value::STRING ? 1 : 0);
        if (!loaded)
        {
            if (in.eof() || in.tellg() == before)
                break;
            // An unknown record leaves its entry without a payload; the
            // next is read from where the stream stands.
            in.clear();
        }
        const std::streampos after = in.tellg();
        const size_t recordBytes =
            before >= 0 && after > before ? size_t(after - before) : 0;
        bytes += heldBytes(*v, recordBytes);
        read.push_back(std::move(v));
    }
    const int count = int(read.size());
    for (int k = 0; k < count; k++)
    {
        UI_Value *e = getEntry(count - 1 - k);
        e->setValue(*read[size_t(k)]);
        if (texts[size_t(k)])
            e->changed(nullptr);
    }
    myModified = 0;
    return count;
}

int UI_ValuePalette::loadFile(const char *path, const char *fallbackName,
                              const VFS_Access *access)
{
    std::unique_ptr<std::istream> in;
    if (path)
    {
        const std::string p = expandedPath(path);
        in = vfsOpenRead(p.c_str(), VFS_Purpose::USER_FILE, accessOf(access));
    }
    if (!in && fallbackName)
    {
        std::string found;
        UI_Manager *m = getManager();
        if (m && m->findUIFile(found, fallbackName))
            in = vfsOpenRead(found.c_str(), VFS_Purpose::RESOURCE,
                             accessOf(access));
    }
    return in ? load(*in) : 0;
}

int UI_ValuePalette::saveFile(const char *path, const VFS_Access *access)
{
    if (!path)
        return 0;
    const std::string p = expandedPath(path);
    std::unique_ptr<std::ostream> out =
        vfsOpenWrite(p.c_str(), VFS_Purpose::USER_FILE, accessOf(access));
    if (!out)
        return 0;
    if (!save(*out))
        return 0;
    out->flush();
    return out->good() ? 1 : 0;
}

int UI_ValuePalette::reloadIfChanged(const char *path,
                                     const char *fallbackName,
                                     const VFS_Access *access)
{
    if (!path)
        return loadFile(path, fallbackName, access);
    const std::string p = expandedPath(path);
    // The disk file the access may watch: synth content watches only the
    // plain files of its scratch folder (a name there is not the one the
    // working folder holds, and no other disk path is its to probe).
    std::string watched;
    SYS_StatInfo st;
    const VFS_Access a = accessOf(access);
    if (!vfsChangingPath(p.c_str(), a, &watched) ||
        SYSstat(watched.c_str(), &st) != 0)
    {
        const int result = loadFile(path, fallbackName, access);
        saveFile(path, access);
        return result;
    }
    if (st.mtime == myFileTime)
        return 0;
    myFileTime = st.mtime;
    std::unique_ptr<std::istream> in =
        vfsOpenRead(p.c_str(), VFS_Purpose::USER_FILE, a);
    return in ? load(*in) : 0;
}
