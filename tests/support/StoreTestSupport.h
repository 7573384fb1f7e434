#pragma once

// Helpers for tests of saved data: temporary folders and child processes.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace storetest {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "moonfold-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored))
            if (entry.is_directory(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs body in a forked child and returns its exit status (body's return value; 128 + n for signal n).
inline int RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Drops root rights in a child so that file permissions apply to it as to a player (a no-op otherwise).
inline bool DropRootRights() {
    if (geteuid() != 0) return true;
    return setgid(65534) == 0 && setuid(65534) == 0;
}

// Writes one line to a report pipe; a line is one write() below PIPE_BUF, so it arrives whole or not at all.
inline void ReportLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) _exit(99);
}

// What a child killed by KillAfter reported before it died.
struct KilledChild {
    std::vector<std::string> lines;
    bool killedBySigkill = false;
};

// Forks a child that runs body(reportFd) (body should loop until killed) and kills it with SIGKILL
// delayMicros after the fork, or, with afterFirstLine, delayMicros after its first report, so that the
// kill lands while it writes however slow the build is. Returns the lines it reported.
inline KilledChild KillAfter(const std::function<int(int reportFd)>& body, long delayMicros,
                             bool afterFirstLine = false) {
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        _exit(body(ends[1]));
    }
    close(ends[1]);
    std::string text;
    char buffer[4096];
    if (afterFirstLine) {
        for (ssize_t n;
             text.find('\n') == std::string::npos && (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
    }
    usleep(static_cast<useconds_t>(delayMicros));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    KilledChild result;
    result.killedBySigkill = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.lines.push_back(text.substr(start, end - start));
    return result;
}

}  // namespace storetest
