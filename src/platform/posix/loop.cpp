#include "platform/native/loop.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/beforewait.h"
#include "platform/error.h"
#include "platform/internal.h"

namespace platform::loop {

namespace {

struct Watched {
    int fd;
    // Shared, so that the loop holds a handler while it runs without copying it: a tick allocates nothing.
    std::shared_ptr<std::function<void()>> readable;
};

// Kept apart from the poll list so that a handler may change what is watched while the loop reads
// the answers of the last poll.
std::vector<Watched>& Watching() {
    static std::vector<Watched> watching;
    return watching;
}

std::vector<std::function<void()>*>& Hooks() {
    static std::vector<std::function<void()>*> hooks;
    return hooks;
}

class OneShot : public native::OneShot {
public:
    explicit OneShot(std::function<void()> fired) : fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd < 0) throw Error(std::string("cannot make a timer: ") + std::strerror(errno));
        Watch(fd, [this, fired = std::move(fired)] {
            // A timer stopped after its expiry was polled has nothing to read, and does not fire.
            uint64_t expiries = 0;
            if (read(fd, &expiries, sizeof expiries) == sizeof expiries) fired();
        });
    }
    ~OneShot() override {
        Unwatch(fd);
        close(fd);
    }
    void Arm(std::chrono::nanoseconds wait) override {
        // A zero value would disarm it: a wait already over fires at the next poll.
        const long long ns = std::max<long long>(wait.count(), 1);
        const itimerspec when{{0, 0}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
        timerfd_settime(fd, 0, &when, nullptr);
    }
    void Stop() override {
        const itimerspec never{};
        timerfd_settime(fd, 0, &never, nullptr);
    }

private:
    int fd;
};

}  // namespace

void Watch(int fd, std::function<void()> readable) {
    Watching().push_back({fd, std::make_shared<std::function<void()>>(std::move(readable))});
}

void Unwatch(int fd) {
    std::erase_if(Watching(), [fd](const Watched& w) { return w.fd == fd; });
}

void HookRemoval::operator()(std::function<void()>* hook) const {
    std::erase(Hooks(), hook);
    delete hook;
}

Hook BeforeEachWait(std::function<void()> hook) {
    auto* kept = new std::function<void()>(std::move(hook));
    Hooks().push_back(kept);
    return Hook(kept);
}

std::unique_ptr<native::OneShot> MakeTimer(std::function<void()> fired) {
    return std::make_unique<OneShot>(std::move(fired));
}

void Run() {
    std::vector<pollfd> polled;
    while (!internal::Program().ended) {
        internal::BeforeWait();
        for (std::size_t i = 0; i < Hooks().size(); ++i) (*Hooks()[i])();
        polled.clear();
        for (const Watched& w : Watching()) polled.push_back({w.fd, POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw Error(std::string("cannot wait for events: ") + std::strerror(errno));
        }
        for (const pollfd& p : polled) {
            if (!p.revents || internal::Program().ended) continue;
            // Looked up again: an earlier handler may have unwatched it.
            const auto& watching = Watching();
            const auto w = std::find_if(watching.begin(), watching.end(), [&](const Watched& x) { return x.fd == p.fd; });
            if (w == watching.end()) continue;
            const auto readable = w->readable;
            internal::Dispatch(*readable);
        }
    }
}

}  // namespace platform::loop
