#pragma once
// Who holds which inhibit of the saver, by cookie and by caller. Any local program may call, so the
// table is bounded: past its bounds a caller is refused, and memory stays small.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::dbus {

class Inhibits {
public:
    static constexpr std::size_t PerCaller = 64;   // a browser holds a few, one per playing video
    static constexpr std::size_t Total = 4096;     // however many connections one user opens

    // last: the cookie counted from, so that the count's wrap can be seen.
    explicit Inhibits(uint32_t last = 0) : last(last) {}

    // A new cookie for caller: never 0, never one still held. None past the bounds.
    std::optional<uint32_t> Add(std::string_view caller);
    // Ends the inhibit only where caller holds it.
    bool Remove(uint32_t cookie, std::string_view caller);
    // Ends all that caller holds, as when its connection closes.
    void RemoveCaller(std::string_view caller);
    void Clear() { holders.clear(), counts.clear(); }
    bool Empty() const { return holders.empty(); }
    std::size_t HeldBy(std::string_view caller) const;

private:
    std::unordered_map<uint32_t, std::string> holders;
    std::unordered_map<std::string, std::size_t> counts;
    uint32_t last;
};

}  // namespace platform::dbus
