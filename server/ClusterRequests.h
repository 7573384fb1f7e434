#pragma once

// The requests that the lobby of a server in a cluster cannot answer alone (Verdict::Ask): asking the
// cluster, and finishing the request with its answer. The session stops reading meanwhile, so that the
// requests of a connection are still answered in order.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "server/ClusterLink.h"
#include "server/Lobby.h"

namespace server {

using ClusterAnswer = std::variant<ClusterLink::Seat, ClusterLink::Claim, ClusterLink::Redeemed>;

// Asks the cluster what `request` needs; `answer` runs on the cluster's thread.
void AskCluster(ClusterLink& cluster, const std::string& version, const wire::Request& request,
                Verdict::Ask ask, std::function<void(ClusterAnswer)> answer);

// Finishes `request` with the cluster's answer: what the connection is told (a redirect, a join, a failure)
// goes to `out`, as the lobby's own answers do.
Verdict FinishAsked(Lobby& lobby, const std::shared_ptr<Peer>& peer, const wire::Request& request,
                    const ClusterAnswer& answer, Clock::time_point now, Outbox& out);

}  // namespace server
