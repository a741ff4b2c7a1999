/*
 * Fetches avatar pictures over HTTP, checks and decodes them, and fits them into frame nodes.
 * show() serves from the cache or adds a waiter under the role id, and only the first waiter
 * starts a request. onAvatarRes() takes the waiters off the map, passes the body through size,
 * header and decode checks, caches the texture and calls attach() for each waiter. The map has no
 * lock, so calls must stay on one thread.
 */
#include "game/CAvatarLoader.h"

#include <algorithm>
#include <cctype>

#include "config/CGameCfg.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/platform/Image.h"
#include "game/CPictureHeader.h"

std::map<unsigned, std::vector<CAvatarLoader::Waiter>>& CAvatarLoader::waiting() {
    static std::map<unsigned, std::vector<Waiter>> pending;
    return pending;
}

std::size_t CAvatarLoader::inFlight() {
    return waiting().size();
}

bool CAvatarLoader::allowedUrl(const std::string& url) {
    std::string head = url.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool http = head.rfind("http://", 0) == 0 && url.size() > 7;
    const bool https = head.rfind("https://", 0) == 0 && url.size() > 8;
    return http || https;
}

void CAvatarLoader::attach(engine::Node* frame, engine::Texture* texture, std::uint8_t opacity) {
    if (!frame || !texture || texture->empty()) return;
    // Drops an earlier avatar, so a frame shown again doesn't stack pictures.
    frame->removeChild(kAvatarName);
    engine::Sprite* pic = engine::Sprite::fromTexture(texture);
    const engine::Size fs = frame->contentSize();
    const engine::Size ts = texture->size();
    // Each axis scales by itself: a 200 x 100 texture in a 50 x 50 frame gets 0.25 and 0.5,
    // filling it without keeping proportions.
    pic->setScale(fs.width / ts.width, fs.height / ts.height);
    pic->setPosition(fs.width / 2, fs.height / 2);
    pic->setOpacity(opacity);
    frame->addChild(pic, 0, kAvatarName);
}

void CAvatarLoader::show(unsigned roleId, const std::string& url, engine::Node* frame,
                         std::uint8_t opacity, engine::Node* holder) {
    if (!frame) return;
    if (engine::Texture* cached = CGameCfg::instance()->avatar(roleId)) {
        attach(frame, cached, opacity);
        return;
    }
    if (url.empty()) return;
    if (!allowedUrl(url)) {
        engine::log("avatar %u: address not fetched (only http and https): %s", roleId,
                    url.c_str());
        return;
    }
    auto& queue = waiting();
    auto it = queue.find(roleId);
    // Must be read before the push below, which creates the entry. Later askers join the running
    // download, and their own url is not used.
    const bool asked = it != queue.end();
    queue[roleId].push_back(Waiter{frame, holder, opacity});
    if (asked) return;

    engine::HttpRequest req;
    req.url = url;
    req.maxBodyBytes = kMaxBytes;
    req.done = [roleId](const engine::HttpResponse& res) { onAvatarRes(roleId, res); };
    engine::HttpClient::getInstance()->send(std::move(req));
}

void CAvatarLoader::onAvatarRes(unsigned roleId, const engine::HttpResponse& res) {
    // The waiters are taken out before any check, so a failure also releases the frames, and a
    // later show() can start a new download.
    std::vector<Waiter> waiters;
    auto it = waiting().find(roleId);
    if (it != waiting().end()) {
        waiters.swap(it->second);
        waiting().erase(it);
    }
    if (!res.succeeded) {
        engine::log("avatar %u: download failed: %s", roleId, res.error.c_str());
        return;
    }
    if (res.body.size() > kMaxBytes) {
        engine::log("avatar %u: %zu bytes is over the %zu byte limit, dropped", roleId,
                    res.body.size(), kMaxBytes);
        return;
    }
    const CPictureHeader::Info header = CPictureHeader::read(res.body);
    if (header.kind == CPictureHeader::Kind::Unknown) {
        engine::log("avatar %u: not a PNG, JPEG or GIF picture, dropped", roleId);
        return;
    }
    // Checked on the header so that a small file declaring huge sides is not decoded.
    if (header.width > kMaxSide || header.height > kMaxSide) {
        engine::log("avatar %u: %d x %d is too large, dropped", roleId, header.width,
                    header.height);
        return;
    }
    engine::Image image = engine::Image::fromMemory(res.body);
    if (image.empty()) {
        engine::log("avatar %u: the picture does not decode", roleId);
        return;
    }
    // The decoded size is checked too, as the header's numbers come from a separate reader.
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        engine::log("avatar %u: %d x %d is too large, dropped", roleId, image.width(),
                    image.height());
        return;
    }
    engine::Texture* texture = engine::Texture::createFromRgba(
        image.rgba().data(), image.width(), image.height(), "avatar:" + std::to_string(roleId));
    if (!texture || texture->empty()) {
        engine::log("avatar %u: no texture could be made", roleId);
        return;
    }
    CGameCfg::instance()->storeAvatar(roleId, texture);
    // The waiters hold their frames and holders, so a card closed or a list refilled meanwhile
    // still owns what it is given, and lets go of it with the frame.
    for (Waiter& w : waiters)
        attach(w.frame.get(), texture, w.opacity);
}
