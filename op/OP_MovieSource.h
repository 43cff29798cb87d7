// The description of one movie that a node offers to others (movie image
// nodes and camera backgrounds read it through OP_Node::getMovieInfo).
#pragma once

class OP_MovieSource {
public:
    OP_MovieSource() = default;

    // The movie's file name; the text stays owned by the offering node.
    const char *fileName = nullptr;
    // The offering node's playback settings for the movie.
    int settings[4] = {0, 0, 0, 0};
    // The offering node's change serial: it rises whenever the node's
    // current source changes, so a consumer reloads only when it differs
    // from the one it used last.
    int serial = 0;
    // The play range within the movie: on when rangeOn is set, from
    // rangeStart to rangeEnd seconds.
    int rangeOn = 0;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    // How the consumer plays the movie (1: steps a frame per cook).
    int mode = 0;
    // A further playback setting.
    int extraSetting = 1;
    int width = 128;
    int height = 128;
};
