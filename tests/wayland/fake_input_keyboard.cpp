// A keyboard for the end-to-end tests on KWin, through its fake input: it
// presses and releases the evdev keys it reads from stdin, one a line, and
// answers "ok" once KWin has them. Fake input carries no times: KWin stamps
// each key itself, and the test reads that stamp where the program gets it.
//   key KEYCODE STATE      STATE 1 pressed, 0 released
// KWin lets only the programs whose installed desktop entry names the
// interface (X-KDE-Wayland-Interfaces) use it.

#include "fake-input-client-protocol.h"
#include "keyboard_client.h"

#include <cstring>
#include <iostream>

namespace {

// keyboard_key came with the fourth version.
constexpr uint32_t kKeysSince = 4;
constexpr const char* kTool = "fake_input_keyboard";

} // namespace

int main()
{
    using keyboard_client::fail;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return fail(kTool, "no Wayland display");
    org_kde_kwin_fake_input* input = nullptr;
    auto bind = [&input](wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= kKeysSince)
            input = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kKeysSince));
    };
    wl_registry* registry = keyboard_client::bindGlobals(display, bind);
    if (!input)
        return fail(kTool, "the compositor lets this program use no fake input with keys");
    org_kde_kwin_fake_input_authenticate(input, "end-to-end tests", "types at the program under test");
    if (wl_display_roundtrip(display) < 0)
        return fail(kTool, "the compositor refused the fake input");
    std::cout << "ready" << std::endl;

    const int status = keyboard_client::serve(display, kTool, [input](const std::string& command, std::istream& in) {
        uint32_t code = 0, state = 0;
        in >> code >> state;
        if (command != "key" || !in)
            return false;
        org_kde_kwin_fake_input_keyboard_key(input, code, state);
        return true;
    });
    if (status != 0)
        return status;
    // Its destroy request is of a later version than the one bound.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(input));
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
