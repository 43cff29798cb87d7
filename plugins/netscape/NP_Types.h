// The few types and codes of the browser plug-in interface that the Kelvo
// plug-in and the hosts that load it use. Layouts follow the interface as
// browsers lay it out on Unix: plain C structs of pointers and 16/32-bit
// integers, function tables that begin with their size and version.
#pragma once

#include <stdint.h>

extern "C" {

typedef int16_t NPError;
typedef uint16_t NPReason;
typedef char *NPMIMEType;

// Error codes.
enum {
    NPERR_NO_ERROR = 0,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8
};

// Stream end reasons: 0 for a stream that ended normally.
enum { NPRES_DONE = 0, NPRES_NETWORK_ERR = 1, NPRES_USER_BREAK = 2 };

// Stream type asked for by NPP_NewStream: a normal stream.
enum { NP_NORMAL = 1 };

// Embedding modes.
enum { NP_EMBED = 1, NP_FULL = 2 };

// Version of the plug-in table this plug-in fills.
enum { NP_VERSION_MINOR = 9, NP_VERSION_MAJOR = 0 };

// One plug-in instance: the plug-in's data and the browser's.
typedef struct NPP_t {
    void *pdata;
    void *ndata;
} NPP_t;
typedef NPP_t *NPP;

typedef struct NPSavedData {
    int32_t len;
    void *buf;
} NPSavedData;

typedef struct NPRect {
    uint16_t top, left, bottom, right;
} NPRect;

enum { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };

// The window given to an instance. On X11, window holds the window id
// (an XID) the plug-in draws into.
typedef struct NPWindow {
    void *window;
    int32_t x, y;
    uint32_t width, height;
    NPRect clipRect;
    void *ws_info;
    int32_t type;
} NPWindow;

typedef struct NPStream {
    void *pdata;
    void *ndata;
    const char *url;
    uint32_t end;
    uint32_t lastmodified;
    void *notifyData;
    const char *headers;
} NPStream;

typedef struct NPFullPrint {
    uint8_t pluginPrinted;
    uint8_t printOne;
    void *platformPrint;
} NPFullPrint;

typedef struct NPEmbedPrint {
    NPWindow window;
    void *platformPrint;
} NPEmbedPrint;

typedef struct NPPrint {
    uint16_t mode;
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
} NPPrint;

typedef NPError (*NPP_NewProcPtr)(NPMIMEType, NPP, uint16_t, int16_t,
                                  char **, char **, NPSavedData *);
typedef NPError (*NPP_DestroyProcPtr)(NPP, NPSavedData **);
typedef NPError (*NPP_SetWindowProcPtr)(NPP, NPWindow *);
typedef NPError (*NPP_NewStreamProcPtr)(NPP, NPMIMEType, NPStream *,
                                        uint8_t, uint16_t *);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP, NPStream *, NPReason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP, NPStream *, const char *);
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP, NPStream *);
typedef int32_t (*NPP_WriteProcPtr)(NPP, NPStream *, int32_t, int32_t,
                                    void *);
typedef void (*NPP_PrintProcPtr)(NPP, NPPrint *);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP, void *);
typedef void (*NPP_URLNotifyProcPtr)(NPP, const char *, NPReason, void *);

// The plug-in's table, filled by NP_GetEntryPoints.
typedef struct NPPluginFuncs {
    uint16_t size;
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    void *javaClass;
    void *getvalue;
    void *setvalue;
} NPPluginFuncs;

// The browser's table, handed to NP_Initialize. The plug-in uses the
// allocator and the status line; the other entries stay opaque.
typedef void (*NPN_StatusProcPtr)(NPP, const char *);
typedef void *(*NPN_MemAllocProcPtr)(uint32_t);
typedef void (*NPN_MemFreeProcPtr)(void *);

typedef struct NPNetscapeFuncs {
    uint16_t size;
    uint16_t version;
    void *geturl;
    void *posturl;
    void *requestread;
    void *newstream;
    void *write;
    void *destroystream;
    NPN_StatusProcPtr status;
    void *uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    void *memflush;
    void *reloadplugins;
} NPNetscapeFuncs;

// What NP_GetValue answers. A browser asks for other variables too: the
// type is a whole int, so that any number it passes is a value of it.
typedef enum : int {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2
} NPPVariable;

enum { NPERR_INVALID_PARAM = 9 };

// The library's exports. Browsers on Linux hand both tables to
// NP_Initialize, which fills the plug-in's.
typedef NPError (*NP_GetEntryPointsFunc)(NPPluginFuncs *);
typedef NPError (*NP_InitializeFunc)(NPNetscapeFuncs *, NPPluginFuncs *);
typedef NPError (*NP_GetValueFunc)(void *, NPPVariable, void *);
typedef NPError (*NP_ShutdownFunc)(void);
typedef const char *(*NP_GetMIMEDescriptionFunc)(void);
typedef const char *(*NP_GetPluginVersionFunc)(void);

} // extern "C"
