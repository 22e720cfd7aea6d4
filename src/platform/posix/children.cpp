// The idle watch's saver as a child process, and the watch's own end on the session's signals, both
// watched by the drivers' loop; and the answer of a program asked a setting.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/error.h"
#include "platform/idle.h"
#include "platform/internal.h"
#include "platform/native/idle.h"
#include "platform/native/loop.h"

extern char** environ;

namespace platform::idle {

void StartChild(const std::string& program, const std::vector<std::string>& arguments, std::function<void(int)> ended) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The signals the watch takes on a descriptor stay blocked in a child unless it is told otherwise.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int failed = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed) throw Error("cannot start the saver " + program + ": " + std::strerror(failed));
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) throw Error(std::string("cannot watch the saver: ") + std::strerror(errno));
    loop::Watch(fd, [fd, pid, ended = std::move(ended)] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return;
        loop::Unwatch(fd);
        close(fd);
        ended(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    });
}

void Run() {
    // The session ends its programs with these: the watch then puts back what it changed.
    sigset_t ends;
    sigemptyset(&ends);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ends, s);
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    const int fd = signalfd(-1, &ends, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) throw Error(std::string("cannot take the session's signals: ") + std::strerror(errno));
    loop::Watch(fd, [] { internal::Program().ended = true; });
    loop::Run();
    loop::Unwatch(fd);
    close(fd);
}

}  // namespace platform::idle

namespace platform::native::idle {

std::optional<std::string> CommandOutput(const char* program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) < 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    // A program that hangs, or talks without end, is not waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool ended = false;
    while (!failed && said.size() < 65536) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) == 0) break;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        said.append(buffer, std::size_t(n));
    }
    close(out[0]);
    if (failed) return std::nullopt;
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return said;
}

}  // namespace platform::native::idle
