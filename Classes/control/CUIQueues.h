#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>

#include "Cmd.h"
#include "control/CUIMsg.h"
#include "control/HornMsg.h"

// The hand-off from the handlers (message thread) to the scenes (main thread): one queue of UI
// messages per scene, the shared queue 0 every scene also reads, the horn queue of the lobby's
// ticker, and the scene that last polled (the current scene).
//
// Everything is guarded by the UI lock, which may be taken under the client's connection lock
// (the reconnect hook) but never under the model lock.
class CUIQueues {
  public:
    CUIQueues() = default;
    CUIQueues(const CUIQueues&) = delete;
    CUIQueues& operator=(const CUIQueues&) = delete;

    // An empty message is not queued.
    void push(int qid, CUIMsg msg);
    // The oldest message of the scene's queue, else of the shared queue 0, else an empty one.
    // Also records `qid` as the current scene.
    CUIMsg take(SCENE_MSG_QID qid);
    // Queues to the current scene when it is one of `allowed`; false (and `msg` dropped) else.
    bool pushToCurrent(CUIMsg msg, std::initializer_list<int> allowed);
    int currentScene() const;
    std::size_t count(int qid) const;

    void pushHorn(std::unique_ptr<HornMsg> horn);
    std::unique_ptr<HornMsg> takeHorn();

  private:
    mutable std::mutex m_mutex;
    int m_currentScene = 0;
    std::map<int, std::deque<CUIMsg>> m_scenes;
    std::deque<std::unique_ptr<HornMsg>> m_horns;
};
