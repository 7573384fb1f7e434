#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppScene.h"
#include "server/EmbeddedServer.h"

// The app's `--server ws://HOST:PORT` (or `wss://HOST[:PORT]` behind a TLS proxy): the room service its
// matches run through. With none, the app hosts the service itself on 127.0.0.1:7350 when that port is free
// and otherwise joins the one already there, so that two windows on one machine (`moonfold` and
// `moonfold --profile 2`) meet with no set-up. `--server-ca FILE` adds certificate authorities (PEM) that
// a wss:// server's certificate may chain to, besides the system's.
namespace RoomServiceOption {

// Points the app's room manager at the service (through `app`, which each build of the scene applies) and
// returns the embedded server this process hosts (empty when it hosts none); keep it until the app has
// ended. Throws std::invalid_argument for an address the client cannot use, or an authority file without a
// wss:// server.
std::unique_ptr<server::EmbeddedServer> Apply(const std::optional<std::string>& serverFlag,
                                              const std::optional<std::string>& caFileFlag,
                                              AppScene::Options& app);

}  // namespace RoomServiceOption
