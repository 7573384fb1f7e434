#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppScene.h"

// The app's `--server ws://HOST:PORT` (or `wss://HOST[:PORT]` behind a TLS proxy): the room service its
// matches run through. With none, a desktop build hosts the service itself on 127.0.0.1:7350 when that port
// is free and otherwise joins the one already there, so that two windows on one machine (`moonfold` and
// `moonfold --profile 2`) meet with no set-up; a build without the embedded service (MOONFOLD_EMBED_SERVER
// off: phones) uses the room manager's own address. `--server-ca FILE` adds certificate authorities (PEM)
// that a wss:// server's certificate may chain to, besides the system's.
namespace RoomServiceOption {

// What `--server` does without a value, for the flag's help.
extern const char* const DefaultHelp;

// The room service this process hosts, if any: keep it until the app has ended.
class HostedService {
  public:
    HostedService();
    HostedService(HostedService&&) noexcept;
    HostedService& operator=(HostedService&&) noexcept;
    ~HostedService();  // stops the hosted service

    bool Running() const;

    struct Service;  // defined only where the service is embedded

  private:
    friend HostedService Apply(const std::optional<std::string>&, const std::optional<std::string>&,
                               AppScene::Options&);
    std::unique_ptr<Service> service;
};

// Points the app's room manager at the service (through `app`, which each build of the scene applies) and
// returns the service this process hosts for it, if any. Throws std::invalid_argument for an address the
// client cannot use, or an authority file without a wss:// server.
HostedService Apply(const std::optional<std::string>& serverFlag,
                    const std::optional<std::string>& caFileFlag, AppScene::Options& app);

}  // namespace RoomServiceOption
