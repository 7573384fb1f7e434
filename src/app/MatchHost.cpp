/*
 * Joins the room manager's client to the match screen: starting builds a channel on the client and
 * a match on that channel, then lends the screen a plain pointer to the match.
 */
#include "app/MatchHost.h"

#include <spdlog/spdlog.h>

#include "ingame/IngameView.h"
#include "online/RoomManager.h"
#include "platform/Services.h"

void MatchHost::OnStart() {
    net::RoomClient* client = RoomManager::Client();
    IngameView* view = IngameView::I;
    if (!client || !view) {
        spdlog::error("MatchHost: the scene has no {}; there is no match",
                      client ? "match screen" : "RoomManager");
        return;
    }
    channel = std::make_unique<RoomChannel>(*client);
    match = std::make_unique<IngameMatch>(*channel, *view, *view, GetServices().GetRandom().Engine()());
    view->match = match.get();
    view->isRandomRoom = [] {
        const net::RoomInfo* room = RoomManager::CurrentRoom();
        return room && room->visible;
    };
    view->leaveRoom = [] { RoomManager::Disconnect(); };
}

void MatchHost::OnDestroy() {
    // The screen may be gone or already hold another match, so only this host's own pointer is
    // cleared.
    if (IngameView* view = IngameView::I; view && view->match == match.get()) view->match = nullptr;
    // The match was built on the channel, so it goes first.
    match.reset();
    channel.reset();
}
