// Two match controllers over the room-service channel, against a real room service on an ephemeral loopback
// port: the handshake, a few moves and a surrender. The network runs in real time, so each wait polls both
// clients, sleeps a little and gives up only after a long while.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "MatchFixture.h"
#include "net/RoomClient.h"
#include "online/RoomChannel.h"
#include "server/Server.h"

namespace {

using namespace match_test;
using namespace std::chrono_literals;

class RoomChannelMatch : public ::testing::Test {
  protected:
    RoomChannelMatch() {
        server::ServerSettings settings;
        settings.port = 0;
        service = std::make_unique<server::Server>(settings);
        service->Start();
        for (net::RoomClient* client : {&first, &second}) {
            client->SetServerUrl("ws://127.0.0.1:" + std::to_string(service->Port()));
            client->SetGameVersion("Develop-match-test");
            client->Connect();
        }
    }

    ~RoomChannelMatch() override {
        a.reset();
        b.reset();
        firstChannel.reset();
        secondChannel.reset();
        first.Disconnect();
        second.Disconnect();
        service->Stop();
    }

    // Polls both clients (and runs both phones' frames) until `done`; false after ten seconds.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            first.Poll();
            second.Poll();
            if (a) a->match.Update();
            if (b) b->match.Update();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    std::unique_ptr<server::Server> service;
    net::RoomClient first;
    net::RoomClient second;
    std::unique_ptr<RoomChannel> firstChannel;
    std::unique_ptr<RoomChannel> secondChannel;
    std::unique_ptr<Phone> a;
    std::unique_ptr<Phone> b;
};

TEST_F(RoomChannelMatch, TwoPhonesPlayAShortMatchThroughTheRoomService) {
    ASSERT_TRUE(Until([&] { return first.IsConnectedAndReady() && second.IsConnectedAndReady(); }));
    // The room as the matching screen leaves it.
    ASSERT_TRUE(first.CreateRoom("41000", 2, false));
    ASSERT_TRUE(Until([&] { return first.InRoom(); }));
    ASSERT_TRUE(
        first.SetRoomProperties({{IngameNetworkManager::UserDataKey(1), StatsText("Alice", 1000)},
                                 {IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::MINE), 120000},
                                 {IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::OPPONENT), 120000}}));
    ASSERT_TRUE(second.JoinRoom("41000"));
    ASSERT_TRUE(Until([&] { return second.InRoom() && first.CurrentRoom()->PlayerCount() == 2; }));
    ASSERT_TRUE(second.SetRoomProperties({{IngameNetworkManager::UserDataKey(2), StatsText("Bob", 900)}}));
    ASSERT_TRUE(Until([&] { return first.CurrentRoom()->Find(IngameNetworkManager::UserDataKey(2)); }));

    firstChannel = std::make_unique<RoomChannel>(first);
    secondChannel = std::make_unique<RoomChannel>(second);
    a = std::make_unique<Phone>(*firstChannel, 11);
    b = std::make_unique<Phone>(*secondChannel, 12);
    a->match.Open(StandardLayout());
    b->match.Open(StandardLayout());
    EXPECT_EQ(a->overlays.startOpponent, "Bob");
    EXPECT_EQ(b->overlays.startOpponent, "Alice");
    ASSERT_TRUE(Until([&] { return a->overlays.pendingStart && b->overlays.pendingStart; }));
    ASSERT_TRUE(
        Until([&] { return a->match.Log().Log().size() == 12 && b->match.Log().Log().size() == 12; }));
    EXPECT_NE(a->match.Network().IsFirstHand, b->match.Network().IsFirstHand);
    EXPECT_FALSE(first.CurrentRoom()->open);
    a->overlays.FinishStart();
    b->overlays.FinishStart();
    ASSERT_TRUE(a->match.isPlaying() && b->match.isPlaying());

    Random random(9);
    for (int32_t ply = 1; ply <= 6; ++ply) {
        SCOPED_TRACE(ply);
        Phone& mover = a->match.IsMyTurn(a->match.GetMyType()) ? *a : *b;
        const std::vector<MatchMove> moves = LegalMoves(*mover.match.Board());
        ASSERT_FALSE(moves.empty());
        ASSERT_TRUE(
            Tap(mover.match, moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))]));
        ASSERT_TRUE(
            Until([&] { return a->match.Board()->turnCount == ply && b->match.Board()->turnCount == ply; }));
        EXPECT_EQ(BoardState(*a->match.Board()), BoardState(*b->match.Board()));
        if (!a->overlays.endAnimations.empty()) break;  // a King went early
    }
    // The same entries on both phones, each stamped with that phone's own view of the mover's clock.
    const auto logA = a->match.Log().Log();
    const auto logB = b->match.Log().Log();
    ASSERT_EQ(logA.size(), logB.size());
    for (size_t i = 12; i < logA.size(); ++i) {
        EXPECT_EQ(logA[i].Index(), logB[i].Index());
        EXPECT_EQ(logA[i].CurrentType(), logB[i].CurrentType());
        EXPECT_NEAR(logA[i].RemainingTime(), logB[i].RemainingTime(), 1.0f);
    }
    // The master's clock properties reached the other phone.
    EXPECT_LT(b->match.Network().GetElapsedTimeInTurn(), 5.0f);

    if (a->overlays.endAnimations.empty()) {
        b->match.Surrender();
        ASSERT_TRUE(Until([&] { return a->match.ShownResult().has_value(); }));
        EXPECT_EQ(a->match.ShownResult(), true);
        EXPECT_EQ(b->match.ShownResult(), false);
    }
    // The other member leaving afterwards changes nothing.
    second.Disconnect();
    ASSERT_TRUE(Until([&] { return first.CurrentRoom() && first.CurrentRoom()->PlayerCount() == 1; }));
    EXPECT_TRUE(a->rejected.empty());
    EXPECT_TRUE(b->rejected.empty());
}

}  // namespace
