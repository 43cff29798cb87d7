// Records the messages the system's message display is given while it
// lives (instead of showing them), and puts the previous display back.
#pragma once

#include "sys/SYS_Dialog.h"

#include <string>
#include <vector>

namespace kvtest {

class MessageLog
{
public:
    MessageLog() : myOld(SYSgetMessageHook())
    {
        active() = this;
        SYSsetMessageHook(&MessageLog::record);
    }
    ~MessageLog()
    {
        SYSsetMessageHook(myOld);
        active() = nullptr;
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // The texts shown, in order.
    std::vector<std::string> texts;

private:
    static MessageLog *&active()
    {
        static MessageLog *log = nullptr;
        return log;
    }
    static int record(void *, const char *, const char *text)
    {
        if (active())
            active()->texts.push_back(text ? text : "");
        return 1;
    }
    SYS_MessageHook myOld;
};

} // namespace kvtest
