/*
 * Downloads a new installer with libcurl and, if its digest matches, asks the Android host to
 * install it. The release's digest and address come from the launch info; the digest first names
 * the file in the writable path and later has to equal the MD5 of what was written. While
 * curl_easy_perform blocks the calling thread, it calls writeToFile for the data and
 * progressCallback for the counts. The result goes to the launch queue, and a digest that differs
 * adds a second message after the one for the finished transfer.
 */
#include "control/CInstallerDownload.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "Cmd.h"
#include "control/CGameControl.h"
#include "control/CPlatformBridge.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "net/CClient.h"

namespace {

constexpr int kErrConnection = 1002;
constexpr int kErrChecksum = 1006;

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
// Closes the file on an early return. The normal path takes the file out of its pointer and closes
// it by hand, because this deleter throws away the result of fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void globalInit() {
    // Once per process, and never cleaned up: the engine's HTTP client shares the library.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// Must return the number of bytes taken. fwrite counts items, hence the multiplication; after a
// short write the sum differs from what libcurl passed in, and libcurl ends the transfer with a
// write error.
size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

}  // namespace

CInstallerDownload::CInstallerDownload(CGameControl& control) : m_control(control) {}

// The digest becomes part of a file name, so nothing but 32 hex digits is accepted: no slash or
// dot in it can point outside the writable path. Callers have to test for the empty result.
std::string CInstallerDownload::targetPath(const std::string& sig) {
    if (sig.size() != 32) return "";
    for (char c : sig) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return "";
    }
    return engine::FileUtils::getInstance()->getWritablePath() + sig + ".apk";
}

void CInstallerDownload::fail(int err) {
    m_control.pushUIMsg(kQidLaunch, CGameControl::createUIMsg(uicmd::kInstaller, err));
}

int CInstallerDownload::progressCallback(void* clientp, long long dltotal, long long dlnow,
                                         long long, long long) {
    auto* self = static_cast<CInstallerDownload*>(clientp);
    const int total = static_cast<int>(static_cast<unsigned long long>(dltotal) & 0xffffffffu);
    const int done = static_cast<int>(static_cast<unsigned long long>(dlnow) & 0xffffffffu);
    // libcurl calls this often, even when nothing has moved, so only a change is logged. The
    // fields start at -1, which makes the first call log even 0 of 0.
    if (total != self->m_loggedTotal || done != self->m_loggedDone) {
        engine::log("total=%d download=%d", total, done);
        self->m_loggedTotal = total;
        self->m_loggedDone = done;
    }
    // libcurl reports a total of 0 until it knows the size, and then no progress is published.
    if (dltotal > 0) self->m_control.setDownloadProgress(total, done);
    // Give up when the client is stopping: the game is ending.
    return CClient::instance().isStopping() ? 1 : 0;
}

void CInstallerDownload::run() {
    const CUIMsg info = m_control.launchInfo();
    const cJSON* version = json::get(info.getObject("cinfo"), "version");
    const std::string sig = json::textOr(version, "sig");
    const std::string apk = json::textOr(version, "apk");

    const std::string path = targetPath(sig);
    if (path.empty()) {
        engine::log("upgradeApk: the release's digest is not 32 hex digits; no download");
        fail(kErrChecksum);
        return;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb+"));
    if (!file) {
        engine::log("upgradeApk: cannot open %s for writing", path.c_str());
        fail(kErrConnection);
        return;
    }

    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        engine::log("upgradeApk: no curl handle");
        fail(kErrConnection);
        return;
    }
    CURL* c = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, apk.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, file.get());
    // libcurl calls no progress function by default. Without this line progressCallback would not
    // run, and a stopping client could not end the transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    // Downloaded code: only the web's own schemes, a bounded chain of redirects, verified TLS,
    // and an error page is never taken for the installer.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // curl_easy_setopt reads its numbers from a variable argument list as long, which is why the
    // constants are declared long and the literals end in L.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Keeps libcurl from using signals for its timeouts, which does not suit a transfer run on one
    // thread of several.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

    const CURLcode res = curl_easy_perform(c);
    // Buffered data may reach the disk only now, so a full disk can show up here as a failed
    // fclose, and that counts as a failed download. The file must also be closed before it is read
    // back for the digest.
    const bool closed = std::fclose(file.release()) == 0;
    if (res != CURLE_OK || !closed) {
        engine::log("curl_easy_perform() failed: %s\n",
                    res != CURLE_OK ? (errbuf[0] ? errbuf : curl_easy_strerror(res))
                                    : "cannot write the file");
        // A partial file is removed, also when progressCallback ended the transfer by returning 1.
        std::remove(path.c_str());
        fail(kErrConnection);
        return;
    }
    engine::log("%s retrieved\n", path.c_str());
    m_control.pushUIMsg(kQidLaunch, CGameControl::createUIMsg(uicmd::kInstaller, 0));

    std::optional<std::string> data = engine::FileUtils::getInstance()->getDataFromFile(path);
    const std::string digest = CClient::makeMD5(data ? *data : std::string(), false);
    // An unreadable file is tested for separately, so it fails here without relying on the digest
    // of an empty text.
    if (!data || digest != sig) {
        engine::log("upgradeApk: the installer's digest differs");
        fail(kErrChecksum);
        return;
    }
    CPlatformBridge::cppInstallApk(path);
}
