#pragma once

#include <string>

class CGameControl;

// The download of a new installer, on the network client's message thread (it blocks that
// thread for the whole transfer). Only http and https, a few redirects at most, and an HTTP
// error status fails. Every way it ends posts a 102 message to the launch queue, so an upgrade
// never waits for ever: err 0 when the file is in (then 1006 when its digest differs, or the
// host is asked to install it); 1006 when the release's digest cannot name the file; 1002 when
// the file cannot be written or the transfer failed.
class CInstallerDownload {
  public:
    explicit CInstallerDownload(CGameControl& control);

    void run();

    // The file the installer goes to for a digest, or "" when the digest is not 32 hex digits.
    static std::string targetPath(const std::string& sig);

    static constexpr long kMaxRedirects = 5;
    static constexpr long kConnectTimeoutSeconds = 15;

  private:
    static int progressCallback(void* clientp, long long dltotal, long long dlnow,
                                long long ultotal, long long ulnow);
    void fail(int err);

    CGameControl& m_control;
    int m_loggedTotal = -1;
    int m_loggedDone = -1;
};
