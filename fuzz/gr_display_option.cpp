// A display-option stored form in (the form of "view.pref"), read into a
// fresh object with a group of a small element list and into one without.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gr/GR_DisplayOption.h"

namespace {

class Groups : public GB_GroupList {
public:
    Groups() : GB_GroupList(&myElements) {}
    GB_Group *newGroupObject(const char *name, int internal) override
    {
        return new GB_PointGroup(this, name, internal);
    }

private:
    GB_ElementList myElements;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text((const char *)data, size);
    {
        GR_DisplayOption d;
        std::istringstream in(text);
        d.load(in);
    }
    {
        Groups groups;
        GR_DisplayOption d;
        d.group = groups.newGroup("sel", 0);
        std::istringstream in(text);
        d.load(in);
    }
    GRresetSceneColors();
    return 0;
}
