// What the end-to-end tests' Wayland keyboards share: binding the globals
// they need, and the loop that reads their commands from stdin, one a line,
// and answers "ok" once the compositor has each.

#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace keyboard_client {

inline int fail(const char* tool, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", tool, what);
    return 1;
}

// Calls bind(registry, name, interface, version) for every global the
// compositor offers, all of them announced by the time it returns.
template<typename Bind>
wl_registry* bindGlobals(wl_display* display, Bind& bind)
{
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            (*static_cast<Bind*>(data))(registry, name, interface, version);
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &bind);
    wl_display_roundtrip(display);
    return registry;
}

// Until stdin ends: act(command, rest of the line) sends a command's
// requests, false for one it does not know. The exit status.
template<typename Act>
int serve(wl_display* display, const char* tool, Act act)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (!act(command, in))
            return fail(tool, "unknown command");
        if (wl_display_roundtrip(display) < 0)
            return fail(tool, "the compositor went away");
        std::cout << "ok" << std::endl;
    }
    return 0;
}

} // namespace keyboard_client
