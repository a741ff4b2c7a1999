#pragma once

#include <string>

#include "engine/Layer.h"

namespace engine {
class Sprite;
namespace ui {
class Button;
class LoadingBar;
class Text;
}  // namespace ui
}  // namespace engine

// The new-release dialog over the launch scene: the release text, an upgrade button and, when
// the upgrade is optional, a close button that goes on without it. Upgrading turns the dialog
// into a progress display while the installer downloads on the network client's message thread.
class UpgradeApk : public engine::ColorLayer {
  public:
    static constexpr const char* kName = "UPGRADE_APK";
    static constexpr int kZOrder = 2000;

    static UpgradeApk* create(const std::string& content, bool force);

    // Replaces the upgrade button by the progress display and starts the download.
    void ensureUpgrade();
    // Bytes so far of `total`; nothing is shown for a total that is not positive.
    void showProgress(int done, int total);
    // The download is in and its digest is being checked.
    void showVerifying();
    bool downloading() const { return m_downloading; }

    // "%.2fM / %.2fM" of the two byte counts.
    static std::string sizeText(int done, int total);

    UpgradeApk();

  private:
    bool init(const std::string& content, bool force);
    void skip();

    engine::Sprite* m_panel = nullptr;
    engine::ui::LoadingBar* m_bar = nullptr;
    engine::ui::Text* m_size = nullptr;
    engine::ui::Text* m_status = nullptr;
    bool m_downloading = false;
};
