#include "RedisProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace testing_support {

uint16_t FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

namespace {

bool Accepts(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

std::string RedisProcess::Program() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/redis-server";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

RedisProcess::RedisProcess() {
    char pattern[] = "/tmp/moonfold-redis-XXXXXX";
    if (mkdtemp(pattern)) folder = pattern;
}

RedisProcess::~RedisProcess() {
    Stop();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

bool RedisProcess::Start() {
    if (pid > 0) return true;
    const std::string program = Program();
    if (program.empty() || folder.empty()) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (port == 0 || attempt > 0) port = FreePort();
        std::vector<std::string> words = {program,
                                          "--port",
                                          std::to_string(port),
                                          "--bind",
                                          "127.0.0.1",
                                          "--dir",
                                          folder.string(),
                                          "--save",
                                          "",
                                          "--appendonly",
                                          "no",
                                          "--daemonize",
                                          "no",
                                          "--loglevel",
                                          "warning",
                                          "--logfile",
                                          (folder / "redis.log").string()};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that is killed takes its server with it
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        if (pid < 0) return false;
        // Up within a minute, even on a loaded machine; a passing test never waits that long.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(port)) return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // the port was taken meanwhile
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Stop();
    }
    return false;
}

void RedisProcess::Stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace testing_support
