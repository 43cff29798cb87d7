#include "input/UT_KeyCodes.h"

#include <cstdio>
#include <cstring>

const int UTkeyboardRowOrder[UT_KEY_TABLE_SIZE] = {
    0,
    2, 3, 4, 5, 6, 7, 8, 9, 10, 1,          // 1 2 3 4 5 6 7 8 9 0
    27, 33, 15, 28, 30, 35, 31, 19, 25, 26, // q w e r t y u i o p
    11, 29, 14, 16, 17, 18, 20, 21, 22,     // a s d f g h j k l
    36, 34, 13, 32, 12, 24, 23,             // z x c v b n m
    37, 38,                                 // comma, full stop
    39, 49,                                 // keypad 0, keypad full stop
    40, 41, 42, 43, 44, 45, 46, 47, 48      // keypad 1-9
};

const int UTkeyboardColumnOrder[UT_KEY_TABLE_SIZE] = {
    0,
    2, 27, 11, 36,  // 1 q a z
    3, 33, 29, 34,  // 2 w s x
    4, 15, 14, 13,  // 3 e d c
    5, 28, 16, 32,  // 4 r f v
    6, 30, 17, 12,  // 5 t g b
    7, 35, 18, 24,  // 6 y h n
    8, 31, 20, 23,  // 7 u j m
    9, 19, 21, 37,  // 8 i k comma
    10, 25, 22, 38, // 9 o l full stop
    1, 26,          // 0 p
    46, 43, 40, 39, // keypad 7 4 1 0
    47, 44, 41,     // keypad 8 5 2
    48, 45, 42, 49  // keypad 9 6 3 full stop
};

int
UTgetKeyName(char *buf, int key, int keypadStyle)
{
    if (key == UT_KEY_NONE)
        return std::sprintf(buf, "%s", "invalid");
    if (key >= 1 && key <= 10)
        return std::sprintf(buf, "%c", '0' + (key - 1));
    if (key >= 11 && key <= 36)
        return std::sprintf(buf, "%c", 'a' + (key - 11));
    if (key == UT_KEY_COMMA)
        return std::sprintf(buf, "%s", "comma");
    if (key == UT_KEY_PERIOD)
        return std::sprintf(buf, "%s", "period");
    if (key >= 39 && key <= 48) {
        char digit = char('0' + (key - 39));
        return keypadStyle ? std::sprintf(buf, "keypad %c", digit)
                           : std::sprintf(buf, "p%c", digit);
    }
    if (key == UT_KEY_PAD_PERIOD)
        return std::sprintf(buf, "%s", keypadStyle ? "keypad period" : "pperiod");
    buf[0] = '\0';
    return 0;
}

int
UTmapKey(const int *table, int offset, int key, int *index)
{
    int p;
    if (index && *index >= 0) {
        p = *index;
    } else {
        p = 0;
        for (int i = 0; i < UT_KEY_TABLE_SIZE; ++i) {
            if (table[i] == key) {
                p = i;
                break;
            }
        }
    }
    if (index)
        *index = p;
    // Computed in 64 bits and checked at both ends, so that no offset or
    // stored position can reach outside the table.
    long long r = (long long)offset + p;
    if (r >= 0 && r < UT_KEY_TABLE_SIZE)
        return table[r];
    return table[0];
}
