/*
 * Picks the saver form, the settings form or an immediate end from the argument text, with another
 * running copy overruling any argument.
 */
#include "startup/modMAIN.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "saver/frmSCR.h"
#include "settings/frmSET.h"

namespace modMAIN {

Start StartFor(bool anotherCopyRunning, std::string_view argumentText) {
    if (anotherCopyRunning) return Start::Nothing;
    if (argumentText == "/S" || argumentText == "/s") return Start::Saver;
    // Only the start counts here, so "/c:12" gives Settings, whereas "/s 1" fails the whole-text
    // match above and gives Nothing.
    const std::string_view firstTwo = argumentText.substr(0, 2);
    if (firstTwo == "/C" || firstTwo == "/c" || argumentText.empty()) return Start::Settings;
    return Start::Nothing;
}

void Main() {
    switch (StartFor(platform::App::PrevInstance(), platform::Command())) {
    case Start::Saver: platform::NewForm<frmSCR>().Show(); break;
    case Start::Settings: platform::NewForm<frmSET>().Show(); break;
    case Start::Nothing: platform::End(); break;
    }
}

}  // namespace modMAIN
