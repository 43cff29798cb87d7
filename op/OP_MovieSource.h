// The description of one movie that a node offers to others (movie image
// nodes and camera backgrounds read it through OP_Node::getMovieInfo).
#pragma once

class OP_MovieSource {
public:
    OP_MovieSource() = default;

    // The movie's file name; the text stays owned by the offering node.
    const char *fileName = nullptr;
    // The play range, in seconds of the movie, when rangeOn is set.
    int rangeOn = 0;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    // How the movie moves: MODE_STEP advances one frame per played frame;
    // any other value plays it in time.
    int mode = 0;
    enum { MODE_TIMED = 0, MODE_STEP = 1 };
    // The offering node's change count: it rises whenever the node's
    // current source changes, so a consumer reloads only when it differs
    // from the one it used last.
    int serial = 0;
    // How times outside the range map in: 1 loop, 2 back and forth, any
    // other value hold at the ends.
    int extendMode = 1;
    // The size the offering node asks movies to be read at.
    int width = 128;
    int height = 128;
};
