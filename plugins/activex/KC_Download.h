// The control's download: an address fetched over http or https into a
// file, with the stages and progress reported through the status codes of
// the control's status table and the end reported as one of the codes of
// its result table.
#pragma once

#include <atomic>
#include <functional>
#include <stdint.h>
#include <string>

// Status codes reported during a download (1 to 24 have texts).
enum KC_StatusCode {
    KC_STATUS_FINDING_RESOURCE = 1,
    KC_STATUS_CONNECTING = 2,
    KC_STATUS_REDIRECTING = 3,
    KC_STATUS_BEGIN_DOWNLOAD = 4,
    KC_STATUS_RECEIVING_DATA = 5,
    KC_STATUS_END_DOWNLOAD = 6,
    KC_STATUS_SENDING_REQUEST = 11,
    KC_STATUS_MIMETYPE_AVAILABLE = 13,
    KC_STATUS_CACHE_FILENAME_AVAILABLE = 14
};

// Result codes of a download (the values of the control's result table).
enum : uint32_t {
    KC_RESULT_OK = 0,
    KC_INVALID_URL = 0x800C0002,
    KC_NO_SESSION = 0x800C0003,
    KC_CANNOT_CONNECT = 0x800C0004,
    KC_RESOURCE_NOT_FOUND = 0x800C0005,
    KC_OBJECT_NOT_FOUND = 0x800C0006,
    KC_DATA_NOT_AVAILABLE = 0x800C0007,
    KC_DOWNLOAD_FAILURE = 0x800C0008,
    KC_AUTHENTICATION_REQUIRED = 0x800C0009,
    KC_NO_VALID_MEDIA = 0x800C000A,
    KC_CONNECTION_TIMEOUT = 0x800C000B,
    KC_INVALID_REQUEST = 0x800C000C,
    KC_UNKNOWN_PROTOCOL = 0x800C000D,
    KC_SECURITY_PROBLEM = 0x800C000E,
    KC_CANNOT_LOAD_DATA = 0x800C000F,
    KC_CANNOT_INSTANTIATE_OBJECT = 0x800C0010,
    KC_REDIRECT_FAILED = 0x800C0014,
    KC_REDIRECT_TO_DIR = 0x800C0015,
    KC_CANNOT_LOCK_REQUEST = 0x800C0016
};

// A download larger than this fails.
const int64_t KC_MAX_DOWNLOAD_BYTES = int64_t(1) << 32;

// The status text of a code; "?" outside 1 to 24.
const char *KCstatusText(int code);
// The result text of a code into out: the table's text, else "UNKNOWN
// ERROR: 0x%08x %d \n".
std::string KCresultText(uint32_t code);

// The percent shown for progress of max bytes: progress * 100 / max
// without wrapping, at most 100; current when max is 0 (the total is not known).
int KCpercentOf(uint64_t progress, uint64_t max, int current);

// The result code of a transfer library error and the HTTP status of the
// answer (0 when none came).
uint32_t KCresultOfTransfer(int transferError, long httpStatus);

// Progress reports: (bytes so far, bytes expected or 0 when unknown,
// status code, extra text or null).
typedef std::function<void(uint64_t, uint64_t, int, const char *)>
    KC_ProgressFn;

// Fetches url (http or https only) into the open descriptor fd. abort is
// polled during the transfer. Returns the result code.
uint32_t KCdownload(const std::string &url, int fd, const KC_ProgressFn &progress,
                    const std::atomic<bool> &abort);
