/*
 * Expands the path of a preference file and opens, reads or replaces the file, with the access
 * looked up again at every open so that it follows the command context of that moment.
 */
#include "chop/CHOP_Preferences.h"

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Open.h"
#include "op/OP_Node.h"
#include "sys/SYS_File.h"
#include "util/UT_String.h"

namespace {

VFS_Access dataAccess()
{
    CMD_Manager *cmd = CMD_Manager::getContext();
    return cmd ? cmd->getDataAccess() : VFS_Access::trusted();
}

} // namespace

std::string CHOPpreferencesPath(const char *path)
{
    if (CH_Manager *m = CHOPgetProjectChannels()) {
        UT_String out;
        m->expandString(path, out, 0.0f, nullptr);
        // A null buffer falls through to the path as given, since a std::string cannot be built
        // from null.
        if (out.buffer())
            return out.buffer();
    }
    return path;
}

std::unique_ptr<std::istream> CHOPopenPreferences(const std::string &path)
{
    return vfsOpenRead(path.c_str(), VFS_Purpose::USER_FILE, dataAccess());
}

std::string CHOPwritePreferences(const std::string &path, const std::string &text)
{
    const std::string temp = path + ".new";
    std::string error;
    {
        // The block ends the stream's life before the rename, so that the new file is closed and
        // complete when it replaces the old one.
        std::unique_ptr<std::ostream> out = vfsOpenWrite(
            temp.c_str(), VFS_Purpose::USER_FILE, dataAccess(), VFS_WriteMode::REPLACE, &error);
        if (out) {
            out->write(text.data(), (std::streamsize)text.size());
            out->flush();
            if (!out->good())
                error = temp + ": cannot be written";
        } else if (error.empty()) {
            error = path + ": cannot be written";
        }
    }
    if (error.empty() && SYSrename(temp.c_str(), path.c_str()) != 0)
        error = path + ": cannot be written";
    return error;
}
