/*
 * Fetches one web address into an open descriptor with libcurl and expresses its stages and its
 * end in the control's own codes. KCdownload keeps a kcTransfer on its stack and hands it to three
 * curl callbacks, which note the headers, write the bytes and poll the abort flag. They run inside
 * curl_easy_perform on the calling thread, so the record needs no lock, and a progress function
 * that blocks holds up the transfer for that long. KCresultOfTransfer then joins curl's error and
 * the HTTP status into one result.
 */
#include "plugins/activex/KC_Download.h"

#include "sys/SYS_File.h"

#include <curl/curl.h>

#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <string.h>

namespace {

// Indexed by the status code itself, so the order is the numbering; entry 0 fills the place before
// code 1. KCstatusText's bound of 24 goes with this length.
const char *const theStatusTexts[25] = {
    "?",
    "Finding Resource",
    "Connecting",
    "Redirecting",
    "Begin Download",
    "Receiving Data",
    "End Download",
    "Begin Download Components",
    "Installing Components",
    "End Download Components",
    "Using Cached Copy",
    "Sending Request",
    "ClassID Available",
    "MimeType Available",
    "Cache Filename Available",
    "Begin Sync Operation",
    "End Sync Operation",
    "Begin Upload Data",
    "Uploading Data",
    "End Uploading Data",
    "Protocol Classid",
    "Encoding",
    "Verfied Mime Type Available",
    "Class Installlocation",
    "Decoding"};

struct kcResultName {
    uint32_t code;
    const char *text;
};

const kcResultName theResults[] = {
    {KC_RESULT_OK, "Successful"},
    {KC_INVALID_URL, "INVALID_URL"},
    {KC_NO_SESSION, "NO_SESSION"},
    {KC_CANNOT_CONNECT, "CANNOT_CONNECT"},
    {KC_RESOURCE_NOT_FOUND, "RESOURCE_NOT_FOUND"},
    {KC_OBJECT_NOT_FOUND, "OBJECT_NOT_FOUND"},
    {KC_DATA_NOT_AVAILABLE, "DATA_NOT_AVAILABLE"},
    {KC_DOWNLOAD_FAILURE, "DOWNLOAD_FAILURE"},
    {KC_AUTHENTICATION_REQUIRED, "AUTHENTICATION_REQUIRED"},
    {KC_NO_VALID_MEDIA, "NO_VALID_MEDIA"},
    {KC_CONNECTION_TIMEOUT, "CONNECTION_TIMEOUT"},
    {KC_INVALID_REQUEST, "INVALID_REQUEST"},
    {KC_UNKNOWN_PROTOCOL, "UNKNOWN_PROTOCOL"},
    {KC_SECURITY_PROBLEM, "SECURITY_PROBLEM"},
    {KC_CANNOT_LOAD_DATA, "CANNOT_LOAD_DATA"},
    {KC_CANNOT_INSTANTIATE_OBJECT, "CANNOT_INSTANTIATE_OBJECT"},
    {KC_REDIRECT_FAILED, "REDIRECT_FAILED"},
    {KC_REDIRECT_TO_DIR, "REDIRECT_TO_DIR"},
    {KC_CANNOT_LOCK_REQUEST, "CANNOT_LOCK_REQUEST"}};

// libcurl's global set-up has to be done before the first handle; call_once makes downloads that
// start together on several threads wait for that one call.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one KCdownload call. The two pointers borrow the caller's objects, which stay valid
// because the call outlasts the transfer.
struct kcTransfer {
    int fd;
    const KC_ProgressFn *progress;
    const std::atomic<bool> *abort;
    int64_t received = 0;
    uint64_t total = 0;
    bool begun = false;
    bool failedWrite = false;
    std::string mime;
};

void report(kcTransfer &t, int code, const char *text = nullptr)
{
    if (*t.progress)
        (*t.progress)(uint64_t(t.received), t.total, code, text);
}

// curl passes one header line per call, without a terminator, hence the copy. Names are compared
// without regard to case, as HTTP requires. A return other than n would make curl break off the
// transfer.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    kcTransfer &t = *static_cast<kcTransfer *>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new answer (after a redirect or a 100) begins.
        t.mime.clear();
        t.total = 0;
    } else if (strncasecmp(line.c_str(), "content-type:", 13) == 0) {
        size_t v = line.find_first_not_of(" \t", 13);
        t.mime = v == std::string::npos ? "" : line.substr(v);
    } else if (strncasecmp(line.c_str(), "content-length:", 15) == 0) {
        // strtoull skips the blanks after the colon and gives 0 for a value without digits, which
        // stands for an unknown length.
        unsigned long long v = strtoull(line.c_str() + 15, nullptr, 10);
        t.total = uint64_t(v);
    } else if (strncasecmp(line.c_str(), "location:", 9) == 0) {
        report(t, KC_STATUS_REDIRECTING);
    } else if (line.empty() && !t.mime.empty()) {
        report(t, KC_STATUS_MIMETYPE_AVAILABLE, t.mime.c_str());
    }
    return n;
}

size_t onData(char *data, size_t size, size_t count, void *user)
{
    kcTransfer &t = *static_cast<kcTransfer *>(user);
    size_t n = size * count;
    if (!t.begun) {
        t.begun = true;
        report(t, KC_STATUS_BEGIN_DOWNLOAD);
    }
    // Tested before writing, so a file may reach exactly 4294967296 bytes and the piece that would
    // pass that is refused whole. Returning 0 for a non-empty piece makes curl stop with
    // CURLE_WRITE_ERROR.
    if (t.received + int64_t(n) > KC_MAX_DOWNLOAD_BYTES ||
        SYSwriteDataFile(t.fd, data, n) != 0) {
        t.failedWrite = true;
        return 0;
    }
    t.received += int64_t(n);
    report(t, KC_STATUS_RECEIVING_DATA);
    return n;
}

int onProgress(void *user, curl_off_t dltotal, curl_off_t, curl_off_t,
               curl_off_t)
{
    kcTransfer &t = *static_cast<kcTransfer *>(user);
    if (dltotal > 0)
        t.total = uint64_t(dltotal);
    // Non-zero ends the transfer with CURLE_ABORTED_BY_CALLBACK, which KCresultOfTransfer reports
    // as KC_DOWNLOAD_FAILURE.
    return t.abort->load() ? 1 : 0;
}

} // namespace

const char *KCstatusText(int code)
{
    return code >= 1 && code <= 24 ? theStatusTexts[code] : "?";
}

std::string KCresultText(uint32_t code)
{
    for (const kcResultName &r : theResults)
        if (r.code == code)
            return r.text;
    // 0x800C0011, for instance, is not in the table and gives "UNKNOWN ERROR: 0x800c0011
    // -2146697199 \n".
    char buf[64];
    snprintf(buf, sizeof buf, "UNKNOWN ERROR: 0x%08x %d \n", code,
             int32_t(code));
    return buf;
}

// Rounds down, so 199 of 200 gives 99 and 100 appears only once progress reaches max. The test for
// 0 comes first because it also guards the division.
int KCpercentOf(uint64_t progress, uint64_t max, int current)
{
    if (max == 0)
        return current;
    if (progress >= max)
        return 100;
    // The product may pass 64 bits for totals near the top of the range.
    return int((unsigned __int128)progress * 100 / max);
}

// curl's own error decides first. Answers such as 404 still arrive as CURLE_OK, since
// CURLOPT_FAILONERROR is not set, and are sorted by their status below.
uint32_t KCresultOfTransfer(int transferError, long httpStatus)
{
    switch (transferError) {
    case CURLE_OK:
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return KC_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT:
        return KC_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return KC_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT:
        return KC_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return KC_CONNECTION_TIMEOUT;
    case CURLE_TOO_MANY_REDIRECTS:
        return KC_REDIRECT_FAILED;
    case CURLE_LOGIN_DENIED:
        return KC_AUTHENTICATION_REQUIRED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return KC_SECURITY_PROBLEM;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        return KC_CANNOT_LOAD_DATA;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return KC_DATA_NOT_AVAILABLE;
    default:
        return KC_DOWNLOAD_FAILURE;
    }
    if (httpStatus == 401 || httpStatus == 407)
        return KC_AUTHENTICATION_REQUIRED;
    if (httpStatus == 404 || httpStatus == 410)
        return KC_OBJECT_NOT_FOUND;
    if (httpStatus >= 400 || httpStatus < 200 || httpStatus >= 300)
        return KC_DOWNLOAD_FAILURE;
    return KC_RESULT_OK;
}

uint32_t KCdownload(const std::string &url, int fd, const KC_ProgressFn &progress,
                    const std::atomic<bool> &abort)
{
    globalInit();
    kcTransfer t;
    t.fd = fd;
    t.progress = &progress;
    t.abort = &abort;
    report(t, KC_STATUS_FINDING_RESOURCE, url.c_str());
    // Only web addresses are fetched: no file, ftp or other scheme.
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += char(tolower((unsigned char)c));
    if (lower.compare(0, 7, "http://") != 0 &&
        lower.compare(0, 8, "https://") != 0)
        return url.find("://") == std::string::npos ? KC_INVALID_URL
                                                     : KC_UNKNOWN_PROTOCOL;
    CURL *c = curl_easy_init();
    if (!c)
        return KC_NO_SESSION;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Stops early when the announced length is too large; onData catches an answer that announces
    // none or less.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                     curl_off_t(KC_MAX_DOWNLOAD_BYTES));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // The progress callback is off by default; without this line the abort flag would not be
    // polled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    report(t, KC_STATUS_CONNECTING);
    report(t, KC_STATUS_SENDING_REQUEST);
    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // Read before the cleanup frees the handle; status stays 0 when no answer came.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    uint32_t result = t.failedWrite && rc == CURLE_WRITE_ERROR
                          ? KC_CANNOT_LOAD_DATA
                          : KCresultOfTransfer(rc, status);
    // The total stays what the answer announced: an answer without a
    // length reports none, and the control then takes the download as
    // incomplete, since nothing shows that every byte came.
    if (result == KC_RESULT_OK)
        report(t, KC_STATUS_END_DOWNLOAD);
    return result;
}
