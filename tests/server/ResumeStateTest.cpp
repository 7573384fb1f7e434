// The plain state behind resumes: tokens, and a session's numbered log both ways.

#include <gtest/gtest.h>

#include <set>

#include "server/Resume.h"

namespace {

using server::ResumeTokens;
using server::SessionLog;

struct NullPeer : server::Peer {
    void Deliver(const server::SharedText&) override {}
};

TEST(ResumeTokensTest, TokensAreHexOf128BitsAndNeverRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string token = server::NewResumeToken();
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        EXPECT_TRUE(seen.insert(token).second);
    }
}

TEST(ResumeTokensTest, ATokenResumesItsSessionOnceAndOnlyForItsVersion) {
    ResumeTokens tokens;
    std::shared_ptr<server::Peer> first = std::make_shared<NullPeer>();
    std::shared_ptr<server::Peer> second = std::make_shared<NullPeer>();
    const std::string a = tokens.Issue(1, first, "V-1");
    const std::string b = tokens.Issue(2, second, "V-1");
    EXPECT_FALSE(tokens.Take(a, "V-2")) << "another version";
    EXPECT_FALSE(tokens.Take(a.substr(0, 16) + std::string(16, '0'), "V-1")) << "the right first half";
    EXPECT_FALSE(tokens.Take(a + "0", "V-1"));

    auto claim = tokens.Take(a, "V-1");
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->session, first);
    EXPECT_EQ(claim->id, 1u);
    EXPECT_NE(claim->token, a);
    // Until the client confirms the new token, the claimed one resumes again (its answer may have been lost).
    auto retry = tokens.Take(a, "V-1");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->session, first);
    EXPECT_FALSE(tokens.Take(claim->token, "V-1")) << "a token the client never got is replaced by the retry";
    tokens.Confirm(1);
    EXPECT_FALSE(tokens.Take(a, "V-1")) << "spent once the client has the next one";
    auto again = tokens.Take(retry->token, "V-1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->session, first);
    // Using the newest token shows the client has it: the one before is spent too.
    auto newest = tokens.Take(again->token, "V-1");
    ASSERT_TRUE(newest);
    EXPECT_FALSE(tokens.Take(retry->token, "V-1"));
    again = newest;

    EXPECT_EQ(tokens.Take(b, "V-1")->session, second);
    tokens.Revoke(1);
    EXPECT_FALSE(tokens.Take(again->token, "V-1"));
    EXPECT_EQ(tokens.Count(), 1u);

    // A session that is gone is not handed out, even with its token.
    const std::string c = tokens.Issue(3, std::make_shared<NullPeer>(), "V-1");
    EXPECT_FALSE(tokens.Take(c, "V-1"));
}

TEST(SessionLogTest, KeepsWhatIsNotAcknowledgedAndReplaysFromAnyPointStillKept) {
    SessionLog log;
    for (int i = 1; i <= 5; ++i) {
        auto text = log.Number(R"({"op":"left"})");
        EXPECT_EQ(*text, R"({"op":"left","seq":)" + std::to_string(i) + "}");
    }
    EXPECT_TRUE(log.CanReplayAfter(0));
    EXPECT_TRUE(log.CanReplayAfter(5));
    EXPECT_FALSE(log.CanReplayAfter(6)) << "more than was sent";
    EXPECT_FALSE(log.Acknowledged(6));
    ASSERT_TRUE(log.Acknowledged(3));
    EXPECT_FALSE(log.CanReplayAfter(2)) << "dropped once acknowledged";
    std::vector<std::string> replayed;
    EXPECT_EQ(log.ForEachAfter(3, [&](const server::SharedText& t) { replayed.push_back(*t); }), 2u);
    EXPECT_EQ(replayed, (std::vector<std::string>{R"({"op":"left","seq":4})", R"({"op":"left","seq":5})"}));
    EXPECT_TRUE(log.KeepsAllUnacknowledged());
    log.Trim(log.KeptBytes() - 1);
    EXPECT_FALSE(log.KeepsAllUnacknowledged()) << "seq 4 is gone unacknowledged";
    EXPECT_TRUE(log.CanReplayAfter(4));
}

TEST(SessionLogTest, RequestsAreTakenOnceInOrder) {
    SessionLog log;
    using Arrival = SessionLog::Arrival;
    struct Step {
        std::optional<uint32_t> seq;
        Arrival expected;
    };
    const Step steps[] = {
        {std::nullopt, Arrival::New}, {1, Arrival::New}, {2, Arrival::New}, {2, Arrival::Copy},
        {1, Arrival::Copy},           {4, Arrival::Gap}, {3, Arrival::New}, {std::nullopt, Arrival::New},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(log.Received(step.seq), step.expected) << (step.seq ? *step.seq : 0);
    }
    EXPECT_EQ(log.LastReceived(), 3u);
    EXPECT_EQ(log.Unacknowledged(), 3u);
    log.AcknowledgementSent();
    EXPECT_EQ(log.Unacknowledged(), 0u);
}

}  // namespace
