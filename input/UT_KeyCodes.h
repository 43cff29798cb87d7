// Internal key codes: 1-10 the digits 0-9 of the main keyboard, 11-36 the
// letters a-z, 37 comma, 38 full stop, 39-48 the keypad digits 0-9 and 49
// the keypad full stop; 0 is no key.
#pragma once

enum {
    UT_KEY_NONE = 0,
    UT_KEY_DIGIT0 = 1,
    UT_KEY_A = 11,
    UT_KEY_COMMA = 37,
    UT_KEY_PERIOD = 38,
    UT_KEY_PAD0 = 39,
    UT_KEY_PAD_PERIOD = 49,
    UT_KEY_TABLE_SIZE = 50
};

// The keys in keyboard order, row by row (left to right) and column by
// column (top to bottom); entry 0 is no key.
extern const int UTkeyboardRowOrder[UT_KEY_TABLE_SIZE];
extern const int UTkeyboardColumnOrder[UT_KEY_TABLE_SIZE];

// Writes the name of key into buf (at least 16 bytes) and returns its
// length. keypadStyle non-zero gives the long keypad names ("keypad 6"),
// zero the short ones ("p6"). Unknown keys give an empty name.
int UTgetKeyName(char *buf, int key, int keypadStyle);

// Steps through a 50-entry key table: the position of key in table (or
// *index when index is given and *index >= 0) plus offset selects the
// result; past the end of the table (or before its start) the result is
// table[0]. When index is given it receives the position used, so a caller
// keeping the same index variable searches only once.
int UTmapKey(const int *table, int offset, int key, int *index);
