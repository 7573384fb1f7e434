/*
 * Carries a request that one server's lobby cannot settle alone to the cluster and back.
 * AskCluster picks the question from the lobby's Verdict::Ask, and the callback later receives a
 * ClusterAnswer. FinishAsked turns that answer into a message or a counted failure, or hands the
 * request back to the lobby with `alone` set, so that it is answered from this server's rooms.
 * Both must be given the same request, because FinishAsked reads it again.
 */
#include "server/ClusterRequests.h"

#include "net/wire/Codes.h"

namespace server {

namespace ErrorCode = wire::ErrorCode;
using Operation = wire::Failed::Operation;

// `request` must hold the type that `ask` implies: JoinRoom for Find and Redeem, CreateRoom for
// ClaimName. With another type std::get throws.
void AskCluster(ClusterLink& cluster, const std::string& version, const wire::Request& request,
                Verdict::Ask ask, std::function<void(ClusterAnswer)> answer) {
    switch (ask) {
        case Verdict::Ask::Find:
            return cluster.Find(version, std::get<wire::JoinRoom>(request).name, std::move(answer));
        case Verdict::Ask::FindRandom:
            return cluster.FindRandom(version, std::move(answer));
        // The name is dereferenced unchecked: the lobby asks for a claim only when the client
        // chose one. The 1 is the player count, the creator.
        case Verdict::Ask::ClaimName: {
            const auto& create = std::get<wire::CreateRoom>(request);
            return cluster.ClaimName(
                DirectoryRoom{version, *create.name, create.open, create.visible, 1, create.maxPlayers},
                std::move(answer));
        }
        case Verdict::Ask::Redeem: {
            const auto& join = std::get<wire::JoinRoom>(request);
            return cluster.Redeem(*join.reservation, version, join.name, std::move(answer));
        }
        case Verdict::Ask::None:
            break;
    }
    answer(ClusterLink::Seat{});  // nothing to ask: answered as by a lone server
}

namespace {

void Tell(Outbox& out, const std::shared_ptr<Peer>& peer, const wire::ServerMessage& message) {
    out.push_back({peer, std::make_shared<const std::string>(wire::Encode(message))});
}

}  // namespace

Verdict FinishAsked(Lobby& lobby, const std::shared_ptr<Peer>& peer, const wire::Request& request,
                    const ClusterAnswer& answer, Clock::time_point now, Outbox& out) {
    // Without this the lobby could return the same Ask again instead of an answer.
    constexpr bool alone = true;
    if (const auto* seat = std::get_if<ClusterLink::Seat>(&answer)) {
        using Outcome = ClusterLink::Seat::Outcome;
        switch (seat->outcome) {
            // The client is sent to the seat's url, and this lobby is left unchanged.
            case Outcome::Reserved:
                Tell(out, peer, wire::Redirect{seat->url, seat->name, seat->reservation});
                return {};
            case Outcome::NoRoom:
                // At random: a room of this server may have opened meanwhile.
                if (std::holds_alternative<wire::JoinRandomRoom>(request)) break;
                return lobby.JoinFailed(
                    peer, {Operation::Join, ErrorCode::RoomDoesNotExist, "No room has that name."}, now, out);
            case Outcome::Full:
                return lobby.JoinFailed(peer, {Operation::Join, ErrorCode::RoomFull, "The room is full."},
                                        now, out);
            case Outcome::Closed:
                return lobby.JoinFailed(peer, {Operation::Join, ErrorCode::RoomClosed, "The room is closed."},
                                        now, out);
            // Leaves the switch, so the lobby decides with its own rooms.
            case Outcome::Unavailable:
                break;
        }
        return lobby.Handle(peer, request, now, out, alone);
    }
    if (const auto* claim = std::get_if<ClusterLink::Claim>(&answer)) {
        if (*claim == ClusterLink::Claim::Taken) {
            Tell(out, peer,
                 wire::Failed{Operation::Create, ErrorCode::NameTaken, "A room of that name exists."});
            return {};
        }
        return lobby.Handle(peer, request, now, out, alone);
    }
    // Only Redeemed is left, which answers a reservation, and only a JoinRoom carries one.
    const auto& join = std::get<wire::JoinRoom>(request);
    switch (const auto redeemed = std::get<ClusterLink::Redeemed>(answer)) {
        case ClusterLink::Redeemed::ForJoin:
        case ClusterLink::Redeemed::ForJoinRandom:
            lobby.JoinReserved(peer, join.name, redeemed == ClusterLink::Redeemed::ForJoinRandom, out);
            return {};
        case ClusterLink::Redeemed::Invalid:
            return lobby.JoinFailed(
                peer, {Operation::Join, ErrorCode::RoomDoesNotExist, "The seat reservation is not valid."},
                now, out);
        case ClusterLink::Redeemed::Unavailable:
            break;
    }
    // Redis is away: the reservation cannot be checked, and the join is one by name.
    return lobby.Handle(peer, wire::JoinRoom{join.name, std::nullopt}, now, out, alone);
}

}  // namespace server
