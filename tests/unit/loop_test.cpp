/*
 * Exercises timers, descriptor watches and before-wait hooks with real delays and real pipes.
 * Handlers append names to a local vector, one of them or a hook calls platform::End, and
 * loop::Run then returns so that the order can be compared. The fixture records the end status
 * through a callback that points into itself, so TearDown takes the callback away.
 */
#include "platform/native/loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/program.h"
#include "platform/testing.h"

namespace {

using namespace std::chrono_literals;
namespace loop = platform::loop;

// Each test runs the loop until something ends the program, as a real end would.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::OnEnd([this](int status) { ended = status; }); }
    void TearDown() override {
        platform::testing::OnEnd(nullptr);
        platform::testing::Revive();
    }
    // No test ends with -1, so this value means that no end was reported.
    int ended = -1;
};

TEST_F(LoopTest, TimersFireOncePerArmInTheOrderOfTheirDeadlinesAndAStoppedOneNever) {
    std::vector<std::string> fired;
    auto late = loop::MakeTimer([&] { fired.push_back("late"); platform::End(0); });
    auto early = loop::MakeTimer([&] { fired.push_back("early"); });
    auto stopped = loop::MakeTimer([&] { fired.push_back("stopped"); });
    late->Arm(30ms);
    early->Arm(5ms);
    // This deadline is the earliest: without the Stop, "stopped" would come first, long before
    // late ends the run at 30 ms.
    stopped->Arm(1ms);
    stopped->Stop();
    loop::Run();
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
    EXPECT_EQ(ended, 0);
}

TEST_F(LoopTest, AWaitAlreadyOverFiresAtTheNextPollAndATimerStoppedAfterItsExpiryDoesNot) {
    std::vector<std::string> fired;
    // Declared ahead of first, whose handler captures it by reference, and filled before Run can
    // call that handler.
    std::unique_ptr<platform::native::OneShot> second;
    auto first = loop::MakeTimer([&] {
        fired.push_back("first");
        // Both have expired by now; the first to be read stops the other.
        second->Stop();
    });
    second = loop::MakeTimer([&] { fired.push_back("second"); });
    auto end = loop::MakeTimer([] { platform::End(0); });
    first->Arm(0ns);
    second->Arm(1ms);
    end->Arm(20ms);
    // 5 ms is past the deadlines at 0 and 1 ms, so both timers are due at the first poll.
    usleep(5000);
    loop::Run();
    EXPECT_EQ(fired, std::vector<std::string>{"first"});
}

TEST_F(LoopTest, HooksRunBeforeEveryWaitAndAHandlerMayUnwatchAnotherReadyOne) {
    int pipes[2][2];
    ASSERT_EQ(pipe(pipes[0]), 0);
    ASSERT_EQ(pipe(pipes[1]), 0);
    std::vector<std::string> seen;
    loop::Watch(pipes[0][0], [&] {
        seen.push_back("first");
        loop::Unwatch(pipes[1][0]);
    });
    loop::Watch(pipes[1][0], [&] { seen.push_back("second"); });
    int waits = 0;
    const loop::Hook hook = loop::BeforeEachWait([&] {
        // The second wait comes after the first readable pipe was handled.
        if (++waits == 2) platform::End(0);
    });
    // Both are readable before the loop's first poll.
    ASSERT_EQ(write(pipes[0][1], "x", 1), 1);
    ASSERT_EQ(write(pipes[1][1], "x", 1), 1);
    loop::Run();
    // The handler has already unwatched pipes[1][0]; this one must go before its descriptor is
    // closed.
    loop::Unwatch(pipes[0][0]);
    for (auto& p : pipes) close(p[0]), close(p[1]);
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
    EXPECT_EQ(waits, 2);
}

}  // namespace
