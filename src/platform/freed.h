#pragma once
// What a C library hands over to be freed with free(): xcb's replies, errors and events.
#include <cstdlib>
#include <memory>

namespace platform {

template <class T>
using Freed = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Freed<T> Take(T* given) {
    return Freed<T>(given, &std::free);
}

}  // namespace platform
