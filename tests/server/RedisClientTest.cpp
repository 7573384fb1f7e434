// The Redis connection on an Asio context, against a redis-server the test starts.

#include "server/RedisClient.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <thread>

#include "RedisProcess.h"

namespace {

using server::RedisClient;
using server::RedisReply;
using testing_support::RedisProcess;
using namespace std::chrono_literals;

// A client on a context of its own thread; the test talks to it through posted calls.
class Connection {
  public:
    explicit Connection(const std::string& url) {
        RedisClient::Options options;
        options.address = *server::ParseRedisUrl(url);
        options.firstRetry = 20ms;
        options.maxRetry = 200ms;
        client = std::make_unique<RedisClient>(io, options);
        client->OnConnectionChange([this](bool up) {
            std::lock_guard lock(mutex);
            changes.push_back(up);
            changed.notify_all();
        });
        boost::asio::post(io, [this] { client->Start(); });
        thread = std::thread([this] { io.run(); });
    }
    ~Connection() {
        boost::asio::post(io, [this] { client->Stop(); });
        work.reset();
        thread.join();
    }

    // The reply to one command, or nothing when the connection had none to give.
    std::optional<RedisReply> Run(std::vector<std::string> words) {
        auto answer = std::make_shared<std::promise<std::optional<RedisReply>>>();
        auto future = answer->get_future();
        boost::asio::post(io, [this, words = std::move(words), answer] {
            client->Command(words, [answer](const RedisReply* reply) {
                answer->set_value(reply ? std::optional<RedisReply>(*reply) : std::nullopt);
            });
        });
        if (future.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "no answer from the client";
            return std::nullopt;
        }
        return future.get();
    }

    // Waits until the client has told this change (true: connected) as its latest.
    bool WaitFor(bool up) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return !changes.empty() && changes.back() == up; });
    }
    std::vector<bool> Changes() {
        std::lock_guard lock(mutex);
        return changes;
    }

  private:
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::unique_ptr<RedisClient> client;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> changes;
};

TEST(RedisUrlTest, ReadsHostPortAndDatabase) {
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        uint16_t port;
        int database;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
        {"redis://cache.internal", true, "cache.internal", 6379, 0},
        {"redis://cache.internal:7000/3", true, "cache.internal", 7000, 3},
        {"redis://[::1]:6390/1", true, "::1", 6390, 1},
        {"redis://[::1]", true, "::1", 6379, 0},
        {"http://127.0.0.1:6379", false, "", 0, 0},
        {"redis://", false, "", 0, 0},
        {"redis://host:", false, "", 0, 0},
        {"redis://host:0", false, "", 0, 0},
        {"redis://host:70000", false, "", 0, 0},
        {"redis://host:12ab", false, "", 0, 0},
        {"redis://host/", false, "", 0, 0},
        {"redis://host/x", false, "", 0, 0},
        {"redis://user:secret@host:6379", false, "", 0, 0},
        {"redis://[::1:6379", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        auto address = server::ParseRedisUrl(c.url);
        ASSERT_EQ(address.has_value(), c.valid) << c.url;
        if (!c.valid) continue;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->database, c.database) << c.url;
    }
}

TEST(RedisClientTest, RepliesOfEveryTypeAndBinaryWords) {
    MOONFOLD_REQUIRE_REDIS();
    RedisProcess redis;
    ASSERT_TRUE(redis.Start());
    Connection connection(redis.Url());
    ASSERT_TRUE(connection.WaitFor(true));

    const std::string binary("a \0b\r\n$3", 8);
    auto set = connection.Run({"SET", "key with spaces", binary});
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->IsOk());
    auto get = connection.Run({"GET", "key with spaces"});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->String(), binary);
    EXPECT_FALSE(get->Integer());  // a string does not read as a number

    auto missing = connection.Run({"GET", "nothing here"});
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->IsNil());
    EXPECT_FALSE(missing->String());

    auto count = connection.Run({"INCR", "counter"});
    ASSERT_TRUE(count);
    EXPECT_EQ(count->Integer(), 1);

    auto error = connection.Run({"INCR", "key with spaces"});
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->IsError());
    EXPECT_FALSE(error->Integer());

    auto list = connection.Run({"MGET", "counter", "nothing here"});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->type, RedisReply::Type::Array);
    ASSERT_EQ(list->elements.size(), 2u);
    EXPECT_EQ(list->elements[0].String(), "1");
    EXPECT_TRUE(list->elements[1].IsNil());
}

TEST(RedisClientTest, SelectsTheDatabaseOfTheAddress) {
    MOONFOLD_REQUIRE_REDIS();
    RedisProcess redis;
    ASSERT_TRUE(redis.Start());
    Connection third(redis.Url() + "/3");
    Connection first(redis.Url());
    ASSERT_TRUE(third.WaitFor(true));
    ASSERT_TRUE(first.WaitFor(true));
    ASSERT_TRUE(third.Run({"SET", "where", "three"}));
    auto inFirst = first.Run({"GET", "where"});
    ASSERT_TRUE(inFirst);
    EXPECT_TRUE(inFirst->IsNil());
    auto inThird = third.Run({"GET", "where"});
    ASSERT_TRUE(inThird);
    EXPECT_EQ(inThird->String(), "three");
}

TEST(RedisClientTest, AnswersNothingWhileDownAndReconnectsByItself) {
    MOONFOLD_REQUIRE_REDIS();
    RedisProcess redis;
    ASSERT_TRUE(redis.Start());
    const uint16_t port = redis.Port();
    redis.Stop();

    Connection connection(redis.Url());
    EXPECT_FALSE(connection.Run({"PING"}));  // nothing to talk to: an answer of nothing, not a hang

    ASSERT_TRUE(redis.Start());
    ASSERT_EQ(redis.Port(), port);
    ASSERT_TRUE(connection.WaitFor(true));
    auto pong = connection.Run({"PING"});
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->text, "PONG");

    // A server that dies: the loss is told, commands answer nothing, and the client comes back with it.
    redis.Stop();
    ASSERT_TRUE(connection.WaitFor(false));
    EXPECT_FALSE(connection.Run({"PING"}));
    ASSERT_TRUE(redis.Start());
    ASSERT_TRUE(connection.WaitFor(true));
    auto again = connection.Run({"SET", "after", "restart"});
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsOk());
    EXPECT_EQ(connection.Changes(), (std::vector<bool>{true, false, true}));
}

}  // namespace
