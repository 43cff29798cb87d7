// Lists of file-name extensions that tell the kind of a file from its
// name (images, ramps, geometry, captures, clips), and the table of audio
// extensions with their format codes.
#pragma once

class UT_ExtensionList {
public:
    UT_ExtensionList();
    ~UT_ExtensionList();
    UT_ExtensionList(const UT_ExtensionList &) = delete;
    UT_ExtensionList &operator=(const UT_ExtensionList &) = delete;

    // Drops one leading '.', then appends an owned copy unless the list
    // holds the extension already (letter case ignored). Returns the count.
    int add(const char *extension);
    // 1 when the list holds the extension (case ignored, one leading '.'
    // dropped); 0 for null.
    int contains(const char *extension) const;
    // 1 when the file name (the part after the last '/') ends in one of
    // the extensions: every tail after a '.' is tried, case ignored.
    int matchesFileName(const char *path) const;

    int count() const { return myCount; }
    // Extension i without its '.'; null at the end.
    const char *get(int i) const
    {
        return i >= 0 && i < myCount ? myEntries[i] : nullptr;
    }

private:
    char **myEntries; // null-terminated
    int myCount;
};

// The process-wide lists, made and filled on first request.
UT_ExtensionList *UTgetImageExtensions();
UT_ExtensionList *UTgetRampExtensions();
UT_ExtensionList *UTgetGeometryExtensions();
UT_ExtensionList *UTgetCaptureExtensions();
UT_ExtensionList *UTgetClipExtensions();

// The i-th audio extension (".aiff", ".wav"), null at the end or for an
// index outside the table; its format code (2, 4), 0 outside the table.
const char *UTgetAudioExtension(int i);
int UTgetAudioFormat(int i);
