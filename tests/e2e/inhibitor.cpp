// A program on the session bus for the tests, driven a line at a time on its standard input, and
// answering each on its standard output; its connection lasts until its input ends or it is killed.
//   inhibit PATH       Inhibit("inhibitor", "a test") at PATH: the cookie, or "error NAME"
//   uninhibit PATH N   UnInhibit(N) at PATH: "ok", or "error NAME"
//   own NAME           takes NAME on the bus: "ok", or "error NAME"
//   name               its connection's unique name
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void Answer(int r, const sd_bus_error& error, const std::string& ok) {
    if (r >= 0)
        std::cout << ok << std::endl;
    else
        std::cout << "error " << (error.name ? error.name : std::strerror(-r)) << std::endl;
}

void Call(sd_bus* bus, const std::string& path, const char* method, const std::string& cookie) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = method == std::string("Inhibit")
                      ? sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", path.c_str(), "org.freedesktop.ScreenSaver",
                                           method, &error, &reply, "ss", "inhibitor", "a test")
                      : sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", path.c_str(), "org.freedesktop.ScreenSaver",
                                           method, &error, &reply, "u", uint32_t(std::stoul(cookie)));
    uint32_t given = 0;
    if (r >= 0 && method == std::string("Inhibit")) sd_bus_message_read(reply, "u", &given);
    Answer(r, error, method == std::string("Inhibit") ? std::to_string(given) : "ok");
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
}

}  // namespace

int main() {
    sd_bus* bus = nullptr;
    if (const int r = sd_bus_open_user(&bus); r < 0) {
        std::fprintf(stderr, "inhibitor: no session bus: %s\n", std::strerror(-r));
        return 1;
    }
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command, a, b;
        words >> command >> a >> b;
        if (command == "inhibit") {
            Call(bus, a, "Inhibit", "");
        } else if (command == "uninhibit") {
            Call(bus, a, "UnInhibit", b);
        } else if (command == "own") {
            sd_bus_error none = SD_BUS_ERROR_NULL;
            Answer(sd_bus_request_name(bus, a.c_str(), 0), none, "ok");
        } else if (command == "name") {
            const char* name = nullptr;
            sd_bus_get_unique_name(bus, &name);
            std::cout << (name ? name : "") << std::endl;
        } else {
            std::cout << "error unknown command" << std::endl;
        }
    }
    sd_bus_flush_close_unref(bus);
}
