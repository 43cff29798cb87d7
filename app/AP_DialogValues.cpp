/*
 * Turns dialog values into command text and file paths, and keeps dependent fields in step with
 * menus and switches. Nothing is remembered between calls: the interpreter is looked up through
 * the project each time. The menu functions store the new text before announcing it, so whoever
 * reacts to the change reads the new value.
 */
#include "app/AP_DialogValues.h"

#include "app/AP_Project.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "viewer/DM_SavePic.h"

CMD_Manager *APcommands()
{
    OP_RootNetwork *root = APproject();
    return root ? root->getCommandManager() : nullptr;
}

std::string APcommandWord(const char *text)
{
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\' || *p == '`')
            out += '\\';
        out += *p;
    }
    out += '"';
    return out;
}

std::string APsynthNamedPath(CMD_Manager *cmd, const char *path,
                             const char *fallback)
{
    static const char theProject[] = "$PROJECT";
    const size_t n = sizeof(theProject) - 1;
    std::string text = path ? path : "";
    // A longer word such as "$PROJECTS/x" fails the second test and comes back unchanged.
    if (text.compare(0, n, theProject) != 0 ||
        (text.size() > n && text[n] != '.'))
        return text;
    std::string name;
    if (cmd)
        if (CMD_Variable *v = cmd->findVariable("KVNNAME"))
            name = v->value;
    // The folder goes before the extension, so a dot in a folder name cannot cut the name:
    // "/v1.2/tune" gives "tune", not "v1".
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // Also reached when the file name is only an extension, such as ".kvs".
    if (name.empty())
        name = fallback ? fallback : "";
    // With KVNNAME "/a/tune.kvs", "$PROJECT.mov" becomes "tune.mov".
    return name + text.substr(n);
}

void APpathFromTypeMenu(UI_Value &path, const UI_MenuValue &types,
                        UI_Object *source)
{
    const char *text = path.getString();
    path.setValue(DMreplaceExtension(text ? text : "",
                                     types.getEntryLabel(types.getInt()))
                      .c_str());
    path.changed(source, 1);
}

void APviewerFromMenu(UI_Value &name, const UI_MenuValue &viewers,
                      UI_Object *source)
{
    if (const char *path = viewers.getEntryLabel(viewers.getInt())) {
        name.setValue(path);
        name.changed(source, 1);
    }
}

void APenableWith(const UI_Value &onOff, std::initializer_list<UI_Value *> fields)
{
    // Any nonzero switch value becomes 1.
    const int on = onOff.getInt() != 0;
    for (UI_Value *field : fields) {
        field->sendEnable(on);
        field->sendRedraw();
    }
}
