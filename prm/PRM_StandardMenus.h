// The standard generated menus: screen resolutions read from "FBres" files,
// colours read from "RGBcolors" files (after eight built-in colours), and
// the eight pixel-filter types. Each menu keeps one process-wide item list,
// filled on its first use and kept for the rest of the run.
#ifndef PRM_STANDARDMENUS_H
#define PRM_STANDARDMENUS_H

class PRM_Name;

// Menu generators: write at most max - 1 items into items and end them
// with an empty item. The owner data is not used. Every item written is an
// owned copy; writing over an item frees what it held, so a caller array
// that is filled again and again (the generated-menu buffer) holds no more
// than one build at a time.
void PRMresolutionMenu(void *ownerData, PRM_Name *items, int max);
void PRMcolorMenu(void *ownerData, PRM_Name *items, int max);
void PRMfilterMenu(void *ownerData, PRM_Name *items, int max);

// The same in the form PRM_ChoiceList takes.
void PRMresolutionMenuGenerator(void *ownerData, PRM_Name *items, int max,
                                int, int);
void PRMcolorMenuGenerator(void *ownerData, PRM_Name *items, int max, int,
                           int);
void PRMfilterMenuGenerator(void *ownerData, PRM_Name *items, int max, int,
                            int);

// The item at index of a list, or null when index is negative or not below
// the number of items. The accessors do not fill a list: it holds items
// only once its generator has run.
const PRM_Name *PRMgetResolutionItem(int index);
const PRM_Name *PRMgetColorItem(int index);
const PRM_Name *PRMgetFilterItem(int index);

// Parses the chosen token of the resolution menu ("640 480 1"): 1 with the
// first two words as integers when the token holds exactly three words
// (split at blanks, tabs and newlines, at most 32), else 0.
int PRMparseResolutionToken(const char *token, int *xres, int *yres);

// Empties the three lists so that the next generator call reads the files
// again (for tests).
void PRMresetStandardMenus();

#endif
