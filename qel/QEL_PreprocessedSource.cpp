// Programs read through the filtering preprocessor (directives, macros,
// includes and hidden sections). Its error and warning lines reach the
// reader as they are: the reader turns them into QEL errors and warnings.
#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"

#include "cmd/CMD_Manager.h"
#include "qel/QEL_FilteredPreprocessor.h"

#include <iostream>

namespace {

class PreprocessedSource : public QEL_LineSource {
public:
    PreprocessedSource(QEL_Context &ctx, const VFS_Access *access)
        : myPre(ctx.getName(), "include")
    {
        if (access)
            myPre.setAccess(*access);
        else if (CMD_Manager *mgr = CMDgetManager())
            myPre.setAccess(mgr->getDataAccess());
        static const char *const words[] = {"<internal>", "-h", "-P"};
        // The words are fixed: a refusal is a fault of this program, not
        // of the file read.
        if (!myPre.setOptions(3, words))
            std::cerr << "Programming error\r\n";
    }
    bool openFile(const char *name) override
    {
        if (!myPre.openFile(name, 1))
            return false;
        const char *f = myPre.getFileName();
        myPath = f ? f : name;
        return true;
    }
    bool getLine(std::string &line) override
    {
        if (!myPre.getLine(line))
            return false;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return true;
    }
    std::string getFileName() const override
    {
        const char *f = myPre.getFileName();
        return f ? f : "";
    }
    int getLineNumber() const override { return myPre.getLineNumber(); }
    std::string getOpenedPath() const override { return myPath; }
    void closeAll() override { myPre.closeAll(); }

private:
    QEL_FilteredPreprocessor myPre;
    std::string myPath;
};

} // namespace

std::unique_ptr<QEL_LineSource> QELpreprocessedSource(QEL_Context &ctx,
                                                      const VFS_Access *access)
{
    return std::make_unique<PreprocessedSource>(ctx, access);
}
