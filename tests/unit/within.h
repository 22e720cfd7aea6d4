#pragma once
// Runs a call on a thread of its own, so that one that never returns fails its test instead of
// hanging the run; such a call is left to its thread.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

template <class Result>
std::optional<Result> Within(std::chrono::seconds bound, std::function<Result()> call) {
    auto result = std::make_shared<std::promise<Result>>();
    auto future = result->get_future();
    std::thread thread([result, call = std::move(call)] { result->set_value(call()); });
    if (future.wait_for(bound) != std::future_status::ready) {
        thread.detach();
        return std::nullopt;
    }
    // Joined once it has answered: under Wine a thread started while a detached one is still
    // ending can hang for good, and the next call's thread then never runs.
    thread.join();
    return future.get();
}
