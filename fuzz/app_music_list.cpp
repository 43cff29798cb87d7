// Reads arbitrary bytes as a music list: the songs stay within the song
// budget, every text within a line, and each song's help and information
// texts can be built.
#include "app/PLAY_MusicList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::vector<PLAY_SongData> songs;
    PLAYparseMusicList(in, songs);
    if (songs.size() > size_t(PLAY_MUSIC_SONG_MAX))
        std::abort();
    for (const PLAY_SongData &s : songs) {
        for (const std::string *t : {&s.name, &s.artist, &s.email, &s.location,
                                     &s.link, &s.script, &s.chop})
            if (t->size() > size_t(PLAY_MUSIC_LINE_MAX) ||
                t->find('\n') != std::string::npos)
                std::abort();
        PLAYsongHelp(s);
    }
    return 0;
}
