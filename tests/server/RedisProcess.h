#pragma once

// A redis-server of a test's own: an ephemeral port on loopback, a scratch folder, nothing saved. The test
// skips (GTEST_SKIP) when redis-server is not installed; the process is stopped when this goes.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

class RedisProcess {
  public:
    RedisProcess();
    ~RedisProcess();  // stops the server
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    // The program, or empty when it is not installed.
    static std::string Program();

    // Starts it and waits until it takes connections; false when it did not come up. Again after Stop,
    // on the same port.
    bool Start();
    void Stop();  // SIGKILL: the server vanishes as a crashed one does
    bool Running() const { return pid > 0; }

    uint16_t Port() const { return port; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }

  private:
    std::filesystem::path folder;
    uint16_t port = 0;
    pid_t pid = -1;
};

// A port that was free a moment ago (bound to port 0 and let go).
uint16_t FreePort();

}  // namespace testing_support

// Skips the test when there is no redis-server to start.
#define MOONFOLD_REQUIRE_REDIS()                                                                          \
    do {                                                                                                  \
        if (::testing_support::RedisProcess::Program().empty())                                           \
            GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs redis-server)"; \
    } while (0)
