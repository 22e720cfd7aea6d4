// The process entry point of snowsaver: the platform around the program's Main.
#include "platform/application.h"
#include "startup/modMAIN.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    return app.Run(modMAIN::Main);
}
