// A keyboard for the end-to-end tests on KWin, through its fake input: it
// presses and releases the evdev keys it reads from stdin, one a line, and
// answers "ok" once KWin has them. Fake input carries no times: KWin stamps
// each key itself, and the test reads that stamp where the program gets it.
//   key KEYCODE STATE      STATE 1 pressed, 0 released
// KWin lets only the programs whose installed desktop entry names the
// interface (X-KDE-Wayland-Interfaces) use it.

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// keyboard_key came with the fourth version.
constexpr uint32_t kKeysSince = 4;

struct Globals
{
    org_kde_kwin_fake_input* input = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= kKeysSince)
        globals->input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kKeysSince));
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemove};

int fail(const char* what)
{
    std::fprintf(stderr, "fake_input_keyboard: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return fail("no Wayland display");
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.input)
        return fail("the compositor lets this program use no fake input with keys");
    org_kde_kwin_fake_input_authenticate(globals.input, "end-to-end tests", "types at the program under test");
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor refused the fake input");
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        uint32_t code = 0, state = 0;
        in >> command >> code >> state;
        if (command != "key" || !in)
            return fail("unknown command");
        org_kde_kwin_fake_input_keyboard_key(globals.input, code, state);
        if (wl_display_roundtrip(display) < 0)
            return fail("the compositor went away");
        std::cout << "ok" << std::endl;
    }
    // Its destroy request is of a later version than the one bound.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(globals.input));
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
