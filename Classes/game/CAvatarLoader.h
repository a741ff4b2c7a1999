#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Texture.h"
#include "engine/platform/HttpClient.h"

// Puts a role's avatar picture into a frame node: at once from the avatar cache of CGameCfg,
// else after one download per role id (frames asking while it runs wait for the same answer).
// Addresses come from other players' role data, so only http and https are fetched and the
// body is capped; anything that fails leaves the frame as it was. Main thread only.
class CAvatarLoader {
  public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;
    // Larger pictures are not kept: an avatar is shown at a few dozen points.
    static constexpr int kMaxSide = 1024;
    // Name of the picture put into the frame.
    static constexpr const char* kAvatarName = "AVATAR";

    // `holder` is kept alive until the answer arrives (the frame is normally its child).
    static void show(unsigned roleId, const std::string& url, engine::Node* frame,
                     std::uint8_t opacity, engine::Node* holder);
    // The picture node made from a texture, scaled to the frame, centred, at `opacity`.
    static void attach(engine::Node* frame, engine::Texture* texture, std::uint8_t opacity);
    static bool allowedUrl(const std::string& url);
    // Downloads running.
    static std::size_t inFlight();

  private:
    struct Waiter {
        engine::RefPtr<engine::Node> frame;
        engine::RefPtr<engine::Node> holder;
        std::uint8_t opacity;
    };
    static std::map<unsigned, std::vector<Waiter>>& waiting();
    static void onAvatarRes(unsigned roleId, const engine::HttpResponse& res);
};
