// The first line of the input is a colour name, the rest a colour table.
// The same bytes also go through the colour text parser and both stream
// loaders.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "util/UT_Color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t nl = text.find('\n');
    std::string name = text.substr(0, nl);
    std::istringstream table(nl == std::string::npos ? std::string()
                                                     : text.substr(nl + 1));
    float rgb[3];
    UT_Color::findColorInTable(table, name.c_str(), rgb);

    UT_Color c;
    if (!name.empty() && (name[0] == '#' || name[0] == '%'))
        c.setColorByName(name.c_str());

    std::istringstream ascii(text);
    c.load(ascii, 0);
    std::istringstream binary(text);
    c.load(binary, 1);
    float h, s, v;
    c.getHSV(&h, &s, &v);
    c.toHSL();
    c.toRGB();
    return 0;
}
