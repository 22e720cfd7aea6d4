#pragma once
// What runs each time the event loop is about to wait, on every backend: what the handlers drew
// since the last wait shows now.

namespace platform {

// A window whose handlers draw asks for a present; every one that asked presents just before the
// event loop next waits. A handler's drawing so shows once it has returned, in one piece, and no
// event is posted for it: a posted event would wake the loop once more each frame.
class PresentsBeforeWait {
public:
    PresentsBeforeWait() = default;
    PresentsBeforeWait(const PresentsBeforeWait&) = delete;
    PresentsBeforeWait& operator=(const PresentsBeforeWait&) = delete;
    void PresentBeforeWait();
    static void PresentAll();

protected:
    ~PresentsBeforeWait();
    virtual void PresentNow() = 0;

private:
    bool asked = false;
};

namespace internal {
// Changed picture boxes repaint and every window that asked presents; the loop calls it before it waits.
void BeforeWait();
}  // namespace internal

}  // namespace platform
