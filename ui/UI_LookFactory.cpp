// The look factory half of UI_Looks: fonts named by resources and the
// picture looks (icons, icon texts, images, symbols) the dialog
// descriptions and the interface widgets build by name.
#include "ui/UI_Looks.h"

#include "cmd/CMD_Manager.h"
#include "img/IMG_Raster.h"
#include "render/RE_OGLRender.h"
#include "sys/SYS_File.h"
#include "ui/UI_Icon.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_SymbolLook.h"
#include "util/UT_Budget.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace {

// Image names answered before: the shared look, or null for a name that
// was not found (reported once).
std::map<std::string, std::unique_ptr<UI_Image>> &imageCache()
{
    static std::map<std::string, std::unique_ptr<UI_Image>> theCache;
    return theCache;
}

const char *const theImageTemplates[] = {"Icons/%s.pic", "Icons/%s.pic.Z",
                                         "%s.pic", "%s.pic.Z"};

// The file a name stands for on the UI path: an explicit path as it is,
// else the first folder of the UI path holding it, else the name in the
// current folder. Empty when it does not exist.
std::string findOnUIPath(const std::string &name)
{
    std::string found;
    if (UI_Manager *m = UI_Object::getManager())
        if (m->findUIFile(found, name.c_str()))
            return found;
    // Not on the UI path: the name itself, against the current folder.
    return SYSexists(name.c_str()) ? name : std::string();
}

} // namespace

RE_OGLFont *UI_Looks::getFont(const char *fontResource,
                              const char *sizeResource)
{
    UI_Manager *m = UI_Object::getManager();
    RE_OGLRender *r = UI_Object::getRenderer();
    if (!m || !r)
        return nullptr;
    return r->findFont(m->getResource(fontResource, "Helvetica"),
                       m->getResourceFloat(sizeResource, 11.0f));
}

UI_Icon *UI_Looks::createIcon(const char *iconName, int style, int highlight)
{
    UI_Icon *icon = new (std::nothrow) UI_Icon(iconName, style);
    if (icon && highlight)
    {
        icon->setFlag(UI_LOOK_LOCATE_BG, 1);
        icon->setBackground(getColor("BackgroundColor"));
    }
    return icon;
}

UI_Icon *UI_Looks::createIcon(const char *iconName, const char *iconName2,
                              int style, int highlight)
{
    UI_Icon *icon = new (std::nothrow) UI_Icon(iconName, iconName2, style);
    if (icon && highlight)
    {
        icon->setFlag(UI_LOOK_LOCATE_BG, 1);
        icon->setBackground(getColor("BackgroundColor"));
    }
    return icon;
}

UI_IconText *UI_Looks::createIconText(const char *iconName, const char *text,
                                      int style, int highlight)
{
    UI_IconText *look = new UI_IconText(iconName, text, style, 4);
    look->setFlag(UI_LOOK_LOCATE_BG, highlight != 0);
    if (RE_OGLFont *font = getFont("ButtonFont", "ButtonFontSize"))
        look->setFont(font);
    return look;
}

std::string UI_Looks::resolveImage(const char *name)
{
    if (!name || !*name)
        return std::string();
    for (const char *t : theImageTemplates)
    {
        std::string candidate = t;
        candidate.replace(candidate.find("%s"), 2, name);
        std::string found = findOnUIPath(candidate);
        if (!found.empty())
            return found;
    }
    return std::string();
}

UI_Image2 *UI_Looks::createImage2(const char *name, const char *name2,
                                  int style)
{
    std::string files[2];
    const char *names[2] = {name, name2};
    for (int i = 0; i < 2; i++)
        if (names[i])
        {
            files[i] = resolveImage(names[i]);
            if (files[i].empty())
                files[i] = names[i];
        }
    return new UI_Image2(name ? files[0].c_str() : nullptr,
                         name2 ? files[1].c_str() : nullptr, style);
}

UI_Image *UI_Looks::getImage(const char *name, int style, int complain)
{
    if (!name)
        return nullptr;
    auto &cache = imageCache();
    auto at = cache.find(name);
    if (at != cache.end())
        return at->second.get();
    std::string file = resolveImage(name);
    if (file.empty())
    {
        cache[name] = nullptr;
        if (complain)
            UI_Manager::errorMessage(nullptr, UI_MESSAGE_WARNING,
                                     "Couldn't find image: \"%s\"", name);
        return nullptr;
    }
    std::unique_ptr<UI_Image> image(new UI_Image(file.c_str(), style, 0, 100));
    image->setBackground(getColor("ButtonColor"));
    UI_Image *result = image.get();
    cache[name] = std::move(image);
    return result;
}

UI_Look *UI_Looks::createSymbol(const char *symbolName, int style)
{
    return new UI_SymbolLook(symbolName, style);
}

int UI_Looks::isCachedImage(const UI_Look *look)
{
    if (!look)
        return 0;
    for (const auto &entry : imageCache())
        if (entry.second.get() == look)
            return 1;
    return 0;
}

UI_Image *UI_Looks::copyCachedImage(const UI_Look *look)
{
    if (!look)
        return nullptr;
    for (const auto &entry : imageCache())
    {
        if (entry.second.get() != look)
            continue;
        const std::string file = resolveImage(entry.first.c_str());
        if (file.empty())
            return nullptr;
        // The copy reads the file again, at its size, and is kept for the
        // rest of the program: a panel may ask one for every gadget, so a
        // copy the memory budget cannot hold is not made. A file that does
        // not read as a picture makes an empty copy, as it made the look.
        short width = 0, height = 0;
        if (IMG_Raster::getFileResolution(CMDdataAccess(), file.c_str(),
                                          &width, &height) &&
            !UT_MemoryBudget::allows(double(std::max<short>(width, 0)) *
                                     std::max<short>(height, 0) * 4.0))
            return nullptr;
        UI_Image *copy =
            new UI_Image(file.c_str(), look->getBorderStyle(), 0, 100);
        copy->setForeground(look->getForeground());
        copy->setBackground(look->getBackground());
        for (int bit = 1; bit <= 0x40; bit <<= 1)
            copy->setFlag(bit, (look->getOptions() & bit) != 0);
        return copy;
    }
    return nullptr;
}

void UI_Looks::resetImageCache() { imageCache().clear(); }
