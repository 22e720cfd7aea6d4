#include "platform/beforewait.h"

#include <vector>

#include "platform/forms.h"

namespace platform {

namespace {
std::vector<PresentsBeforeWait*>& Asked() {
    static std::vector<PresentsBeforeWait*> asked;
    return asked;
}
}  // namespace

void PresentsBeforeWait::PresentBeforeWait() {
    if (!asked) asked = true, Asked().push_back(this);
}

PresentsBeforeWait::~PresentsBeforeWait() {
    if (asked) std::erase(Asked(), this);
}

void PresentsBeforeWait::PresentAll() {
    // Taken out first, so that a present may ask again for the next wait; kept, so that a frame
    // allocates nothing.
    static std::vector<PresentsBeforeWait*> now;
    now.swap(Asked());
    for (PresentsBeforeWait* p : now) p->asked = false;
    for (PresentsBeforeWait* p : now) p->PresentNow();
    now.clear();
}

void internal::BeforeWait() {
    UpdateChangedPictures();
    PresentsBeforeWait::PresentAll();
}

}  // namespace platform
