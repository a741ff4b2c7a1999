#pragma once

#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "scene/lobby/LobbyFixture.h"
#include "scene/lobby/LobbyGate.h"
#include "terminal.pb.h"

// The scenes that lead into a room, on the lobby's headless set-up with the map list loaded
// and the process's client linked to a loopback peer in the gate's place: what a scene asks is
// read off that peer as frames.
class RoomEntryScene : public LobbyScene {
  protected:
    void SetUp() override {
        LobbyScene::SetUp();
        CGameCfg::instance()->init();  // the map list
        LobbyGate& gate = LobbyGate::get();
        ASSERT_TRUE(gate.link.valid());
        gate.drain();
        control()->setGateConn(gate.id);
        drainAll();
    }

    void TearDown() override {
        drainAll();
        control()->setGateConn(0);
        LobbyScene::TearDown();
    }

    static void drainAll() {
        for (int q = 0; q < kQidCount; ++q)
            while (control()->queuedCount(q) > 0)
                control()->checkSceneMsg(static_cast<SCENE_MSG_QID>(q));
    }

    // Hands a body to the control core as if the gate had sent it.
    static void fromGate(uint16_t cmdId, const google::protobuf::MessageLite& body,
                         uint16_t err = 0) {
        control()->dispatch(cmsg{cmdId, err, body.SerializeAsString(), LobbyGate::get().id});
    }
    static void post(int qid, const std::string& json) {
        control()->pushUIMsg(qid, CUIMsg::parse(json));
    }

    // The asks sent since the last read, up to a marker ask sent now (not included).
    static std::vector<cmsg> asksSoFar() { return LobbyGate::get().asksSoFar(); }
    template <class T>
    static T parsed(const cmsg& m) {
        T t;
        EXPECT_TRUE(t.ParseFromString(m.data)) << m.cmd;
        return t;
    }

    // Runs `scene` (alone, or over what runs) and lets a frame pass.
    void run(engine::Scene* scene) {
        engine::Director::getInstance()->runScene(scene);
        driver().step(1);
    }
    // The first layer of type T on the running scene.
    template <class T>
    T* find() {
        const std::vector<T*> found = all<T>(driver().scene());
        return found.empty() ? nullptr : found[0];
    }
    template <class T>
    static std::vector<T*> all(const engine::Node* parent) {
        std::vector<T*> out;
        if (parent)
            for (engine::Node* c : parent->children())
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
};
