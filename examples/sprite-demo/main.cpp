// sprite-demo: a host window that uses modSPRITE.
#include "frmDEMO.h"
#include "platform/application.h"

namespace {

void DemoMain() { platform::NewForm<frmDEMO>().Show(); }

}  // namespace

int main(int argc, char** argv) {
    platform::Application app(argc, argv, "sprite-demo");
    return app.Run(DemoMain);
}
