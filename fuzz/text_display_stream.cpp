// The text display's stream reader: lines of any length and bytes.
#include "ui/UI_TextDisplay.h"

#include <sstream>
#include <stddef.h>
#include <stdint.h>
#include <string>

// Reads the input into one display kept across calls, then traps if it holds more than 50 lines or
// a line longer than 8 * 8191 = 65528 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static UI_TextDisplay *theDisplay = nullptr;
    if (!theDisplay)
    {
        theDisplay = new UI_TextDisplay(nullptr, 10, 4, nullptr);
        theDisplay->setMaxLines(50);
    }
    std::istringstream in(std::string(reinterpret_cast<const char *>(data),
                                      size));
    theDisplay->readStream(in);
    if (theDisplay->getLineCount() > 50)
        __builtin_trap();
    for (int i = 0; i < theDisplay->getLineCount(); i++)
        if (theDisplay->getLine(i).size() > 8 * 8191)
            __builtin_trap();
    // Appends the first line's own text again, or null when the display holds no lines.
    theDisplay->appendText(theDisplay->getLineCount()
                               ? theDisplay->getLine(0).c_str()
                               : nullptr);
    return 0;
}
