// A program on the session bus for the tests, driven a line at a time on its standard input, and
// answering each on its standard output; its connection lasts until its input ends or it is killed.
//   inhibit PATH       Inhibit("inhibitor", "a test") at PATH: the cookie, or "error NAME"
//   uninhibit PATH N   UnInhibit(N) at PATH: "ok", or "error NAME"
//   own NAME           takes NAME on the bus: "ok", or "error NAME"
//   name               its connection's unique name
//   session            serves org.gnome.SessionManager's inhibits as gnome-session does: "ok"
//   hold FLAGS         an inhibitor of those actions (8: idle) begins there: "ok"
//   release            all its inhibitors end: "ok"
//   asked              the flags of the last IsInhibited, or "none"
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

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

// What gnome-session offers of its inhibits: the actions held, as a property and by question, and a
// signal as an inhibitor begins or ends.
struct Session {
    uint32_t inhibited = 0;
    long long asked = -1;
    uint32_t made = 0;

    static int IsInhibited(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& s = *static_cast<Session*>(self);
        uint32_t flags = 0;
        if (const int r = sd_bus_message_read(m, "u", &flags); r < 0) return r;
        s.asked = flags;
        return sd_bus_reply_method_return(m, "b", (s.inhibited & flags) != 0);
    }

    static int InhibitedActions(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                                sd_bus_error*) {
        return sd_bus_message_append(reply, "u", static_cast<Session*>(self)->inhibited);
    }

    void Change(sd_bus* bus, uint32_t now, const char* signal) {
        inhibited = now;
        const std::string inhibitor = "/org/gnome/SessionManager/Inhibitor" + std::to_string(made);
        sd_bus_emit_signal(bus, "/org/gnome/SessionManager", "org.gnome.SessionManager", signal, "o", inhibitor.c_str());
        sd_bus_emit_properties_changed(bus, "/org/gnome/SessionManager", "org.gnome.SessionManager", "InhibitedActions",
                                       nullptr);
    }
};

const sd_bus_vtable SessionMethods[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("IsInhibited", "u", "b", Session::IsInhibited, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("InhibitedActions", "u", Session::InhibitedActions, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_SIGNAL("InhibitorAdded", "o", 0),
    SD_BUS_SIGNAL("InhibitorRemoved", "o", 0),
    SD_BUS_VTABLE_END,
};

// A line of its input, or false at its end; the bus is served while it waits.
bool ReadLine(sd_bus* bus, std::string& line) {
    static std::string buffered;
    for (;;) {
        if (const auto end = buffered.find('\n'); end != std::string::npos) {
            line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return true;
        }
        while (sd_bus_process(bus, nullptr) > 0) {}
        sd_bus_flush(bus);
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}};
        poll(p, 2, 100);
        if (p[0].revents) {
            char chunk[256];
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffered.append(chunk, std::size_t(n));
        }
    }
}

}  // namespace

int main() {
    sd_bus* bus = nullptr;
    if (const int r = sd_bus_open_user(&bus); r < 0) {
        std::fprintf(stderr, "inhibitor: no session bus: %s\n", std::strerror(-r));
        return 1;
    }
    Session session;
    for (std::string line; ReadLine(bus, line);) {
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
        } else if (command == "session") {
            sd_bus_error none = SD_BUS_ERROR_NULL;
            int r = sd_bus_add_object_vtable(bus, nullptr, "/org/gnome/SessionManager", "org.gnome.SessionManager",
                                             SessionMethods, &session);
            if (r >= 0) r = sd_bus_request_name(bus, "org.gnome.SessionManager", 0);
            Answer(r, none, "ok");
        } else if (command == "hold") {
            ++session.made;
            session.Change(bus, session.inhibited | uint32_t(std::stoul(a)), "InhibitorAdded");
            std::cout << "ok" << std::endl;
        } else if (command == "release") {
            session.Change(bus, 0, "InhibitorRemoved");
            std::cout << "ok" << std::endl;
        } else if (command == "asked") {
            std::cout << (session.asked < 0 ? "none" : std::to_string(session.asked)) << std::endl;
        } else {
            std::cout << "error unknown command" << std::endl;
        }
    }
    sd_bus_flush_close_unref(bus);
}
