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
    std::thread([result, call = std::move(call)] { result->set_value(call()); }).detach();
    if (future.wait_for(bound) != std::future_status::ready) return std::nullopt;
    return future.get();
}
