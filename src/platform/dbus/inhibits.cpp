#include "platform/dbus/inhibits.h"

namespace platform::dbus {

std::optional<uint32_t> Inhibits::Add(std::string_view caller) {
    const std::string name(caller);
    const auto count = counts.find(name);
    if (holders.size() >= Total || (count != counts.end() && count->second >= PerCaller)) return std::nullopt;
    // Held cookies are few next to 2^32, so a free one is near: a caller's old cookie only comes
    // back once the count has gone all the way round.
    do ++last;
    while (last == 0 || holders.contains(last));
    holders.emplace(last, name);
    ++counts[name];
    return last;
}

bool Inhibits::Remove(uint32_t cookie, std::string_view caller) {
    const auto held = holders.find(cookie);
    if (held == holders.end() || held->second != caller) return false;
    const auto count = counts.find(held->second);
    if (--count->second == 0) counts.erase(count);
    holders.erase(held);
    return true;
}

void Inhibits::RemoveCaller(std::string_view caller) {
    if (!counts.erase(std::string(caller))) return;
    std::erase_if(holders, [&](const auto& held) { return held.second == caller; });
}

std::size_t Inhibits::HeldBy(std::string_view caller) const {
    const auto count = counts.find(std::string(caller));
    return count == counts.end() ? 0 : count->second;
}

}  // namespace platform::dbus
