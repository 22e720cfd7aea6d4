/*
 * Turns a command line and the framework's environment value into one window to draw on, then runs
 * the snowfall there. ParseArguments yields either the options or a message to print, and draws
 * nothing. Start, given those options, reduces the target to a single window handle and hands it
 * to a Snowfall, whose timer does the drawing after Start has returned.
 */
#include "hack/modHACK.h"

#include <charconv>
#include <cstdio>

#include "platform/forms.h"
#include "platform/hostwindow.h"
#include "platform/program.h"
#include "saver/snowstate.h"
#include "settings/modefile.h"

namespace modHACK {

std::optional<uint32_t> ParseWindowId(std::string_view text) {
    int base = 10;
    // A bare "0x" keeps base 10: parsing then stops at the x and the text is refused. "0x1A" loses
    // its prefix and gives 26.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, text.remove_prefix(2);
    uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    // The number must use up the whole text, so "12ab" fails although 12 was read; a value beyond
    // 32 bits fails through error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
    return id;
}

namespace {

constexpr const char* Usage = "usage: snowsaver-hack [--root | -window-id ID | --window] [--mode 1-5]";

// Frameworks write options with one dash or two.
std::string_view Option(std::string_view argument) {
    // One dash stays on, so "--mode" and "-mode" both compare as "-mode", while a plain "mode" is
    // unknown.
    if (argument.starts_with("--")) argument.remove_prefix(1);
    return argument;
}

}  // namespace

std::variant<Options, std::string> ParseArguments(const std::vector<std::string>& arguments,
                                                  const char* environmentWindow) {
    Options options;
    // The loop only notes which windows were asked for; the choice comes after it, so the order of
    // the options does not matter.
    bool root = false, own = false;
    std::optional<uint32_t> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = Option(arguments[i]);
        const bool hasValue = i + 1 < arguments.size();
        if (option == "-root") {
            root = true;
        } else if (option == "-window") {
            own = true;
        } else if (option == "-window-id") {
            if (!hasValue) return std::string("-window-id needs a window id; ") + Usage;
            given = ParseWindowId(arguments[++i]);
            if (!given) return "not a window id: '" + arguments[i] + "'";
        } else if (option == "-mode") {
            // A missing value becomes an empty text and fails the same length test as a wrong one.
            const std::string_view mode = hasValue ? std::string_view(arguments[i + 1]) : "";
            if (mode.size() != 1 || mode[0] < '1' || mode[0] > '5') return std::string("--mode takes 1 to 5; ") + Usage;
            options.mode = uint8_t(mode[0] - '0'), ++i;
        } else {
            return "unknown option '" + arguments[i] + "'; " + Usage;
        }
    }
    // An explicit request beats the environment, and the framework's window beats the root.
    if (given) {
        options.window = *given;
    } else if (own) {
        options.target = Target::Own;
    } else if (environmentWindow && *environmentWindow) {
        // Read only when no option named a window, so a malformed value does no harm beside
        // -window-id or --window.
        given = ParseWindowId(environmentWindow);
        if (!given) return std::string("XSCREENSAVER_WINDOW is not a window id: '") + environmentWindow + "'";
        options.window = *given;
    } else if (root) {
        options.target = Target::Root;
    } else {
        return std::string("no window to draw on: XSCREENSAVER_WINDOW is not set; ") + Usage;
    }
    return options;
}

namespace {

// The window of its own: black, resizable, ended by a key or the close box, as any form is.
class frmHACK : public platform::Form {
public:
    frmHACK()
        : Form({.Name = "frmHACK",
                .Caption = "snowsaver",
                .BackColor = platform::vbBlack,
                .ScaleMode = platform::vbPixels,
                .KeyPreview = true,
                .ClientWidth = 12000,
                .ClientHeight = 9000}) {}

protected:
    // Unloading the last loaded form ends the program, and with it the snowfall.
    void Form_KeyUp(int, int) override { Unload(); }
};

// The saver's snowfall in the window it is given, in place of its form. It lives until the end.
struct Snowfall {
    platform::HostWindow window;
    SnowfallState snow;
    platform::Timer timMAIN{TickTimer};

    Snowfall(platform::HWND target, uint8_t mode)
        : window(target, {.BackColor = platform::vbBlack, .FillStyle = platform::vbFSSolid, .FillColor = platform::vbWhite}) {
        snow.SnowMode = mode;
        snow.random.Randomize();
        window.OnDestroyed = [] { platform::End(0); };
        // The callback keeps this object's address, so a Snowfall must not move. The size is asked
        // for at each tick, not remembered.
        timMAIN.OnTimer = [this] { snow.Tick(window, window.ScaleWidth(), window.ScaleHeight()); };
    }
};

}  // namespace

void Start(const Options& options) {
    try {
        platform::HWND target = options.window;
        if (options.target == Target::Root) target = platform::HostWindow::Root();
        if (options.target == Target::Own) {
            auto& form = platform::NewForm<frmHACK>();
            form.Show();
            target = form.hWnd();
        }
        // Never deleted: the timer goes on using it after Start returns, so a local object would
        // be gone by the first tick. The mode option wins over the mode file, and the default
        // comes last.
        new Snowfall(target, options.mode ? *options.mode : ReadModeFile().value_or(DefaultSnowMode));
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "snowsaver-hack: %s\n", e.what());
        platform::End(1);
    }
}

}  // namespace modHACK
