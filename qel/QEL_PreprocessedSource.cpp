// Programs read through the filtering preprocessor (directives, macros,
// includes and hidden sections), when the preprocessor is built in.
#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"

#if __has_include("qel/QEL_FilteredPreprocessor.h")

#include "cmd/CMD_Manager.h"
#include "qel/QEL_FilteredPreprocessor.h"

#include <cstdio>

namespace {

class PreprocessedSource : public QEL_LineSource {
public:
    explicit PreprocessedSource(QEL_Context &ctx) : myPre(ctx.getName(), "include")
    {
        if (CMD_Manager *mgr = CMDgetManager())
            myPre.setAccess(mgr->getDataAccess());
        static const char *const words[] = {"<internal>", "-h", "-P"};
        if (!myPre.setOptions(3, words))
            fprintf(stderr, "Programming error\r\n");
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

std::unique_ptr<QEL_LineSource> QELpreprocessedSource(QEL_Context &ctx)
{
    return std::make_unique<PreprocessedSource>(ctx);
}

bool QELhavePreprocessor() { return true; }

#else

std::unique_ptr<QEL_LineSource> QELpreprocessedSource(QEL_Context &)
{
    return std::make_unique<QEL_FileLineSource>();
}

bool QELhavePreprocessor() { return false; }

#endif
