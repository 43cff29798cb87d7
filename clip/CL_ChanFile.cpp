#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "clip/CL_Clip.h"
#include "io/VFS_Open.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Lines longer than this are read in pieces, each piece a row of its own.
constexpr int theChanLineSize = 8192;
// A line with more words than this is skipped like a blank one.
constexpr int theChanMaxWords = 4095;

} // namespace

int CL_Clip::loadChan(const char *path, const VFS_Access &access,
                      UT_FrameBudget *frame)
{
    if (!path)
        return -1;
    const char *dot = std::strrchr(path, '.');
    if (!dot || std::strcmp(dot, ".chan") != 0)
        return -1;
    std::unique_ptr<std::istream> is =
        vfsOpenRead(path, VFS_Purpose::CLIP, access);
    if (!is)
    {
        clear();
        return -1;
    }
    return loadChanStream(*is, frame);
}

int CL_Clip::loadChanStream(std::istream &is, UT_FrameBudget *frame)
{
    clear();
    // The rows are gathered first and the tracks made once their count is
    // known, so that memory follows the numbers actually read.
    std::vector<float> values;
    // The values and the tracks made of them are held at once.
    const int64_t allowed = getLoadSamplesAllowed() / 2;
    bool refused = false;
    std::vector<char> line(theChanLineSize);
    std::vector<char *> words(theChanMaxWords + 1);
    int columns = 0;
    int rows = 0;
    int result = 0;
    while (vfsReadLinePiece(is, line.data(), theChanLineSize))
    {
        char *hash = std::strchr(line.data(), '#');
        if (hash)
            *hash = '\0';
        UT_String text(line.data(), 1);
        int count = text.parseArgs(words.data(), theChanMaxWords + 1);
        if (count < 1 || count > theChanMaxWords)
            continue;
        if (columns == 0)
            columns = count;
        else if (count != columns)
        {
            result = -2;
            break;
        }
        // Past a budget nothing of the file is kept.
        if (int64_t(values.size()) + columns > allowed)
        {
            UTaddCommonError(UT_ERR_LOAD_FAILED,
                             "(more samples than a load allows)");
            refused = true;
            break;
        }
        // Inside a cook the reading shares the frame's time budget.
        if (frame && !frame->charge(columns))
        {
            UTaddCommonError(UT_ERR_LOAD_FAILED, frame->refusal().c_str());
            refused = true;
            break;
        }
        for (int j = 0; j < count; j++)
            values.push_back(float(std::atof(words[size_t(j)])));
        rows++;
    }
    if (refused)
    {
        values = std::vector<float>();
        rows = columns = 0;
        result = -2;
    }
    // A file without rows leaves a clip of 1 sample: no clip is shorter.
    setTrackLength(std::max(rows, 1), 0);
    // Every column asks for "chan1"; in the empty clip the unique-name rule
    // makes them chan1, chan2, ..., given here without a search each (with
    // unique names off every column keeps "chan1").
    std::vector<CL_Track *> tracks;
    bool unique = myUniqueNames;
    myUniqueNames = false;
    for (int j = 0; j < columns; j++)
    {
        CL_Track *t =
            addTrack(("chan" + std::to_string(unique ? j + 1 : 1)).c_str());
        t->constant(0.0f);
        tracks.push_back(t);
    }
    myUniqueNames = unique;
    for (int r = 0; r < rows; r++)
        for (int j = 0; j < columns; j++)
            (*tracks[size_t(j)])(r) = values[size_t(r) * size_t(columns) + size_t(j)];
    return result;
}
