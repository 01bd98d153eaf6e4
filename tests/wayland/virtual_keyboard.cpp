// A virtual keyboard for the Wayland end-to-end test: it sends the key
// events and modifier states it reads from stdin, one a line, with the times
// the test chose, and answers "ok" once the compositor has them.
//   key TIME KEYCODE STATE      evdev keycode, STATE 1 pressed, 0 released
//   mods DEPRESSED LATCHED LOCKED GROUP
// Its keymap is us,ru: Latin in group 0, Cyrillic in group 1.

#include "keyboard_client.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

constexpr const char* kTool = "virtual_keyboard";

} // namespace

int main()
{
    using keyboard_client::fail;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return fail(kTool, "no Wayland display");
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    // Runs while bindGlobals makes its round trip, so both pointers are settled once that returns.
    // It has a name because bindGlobals takes it by reference and hands its address to the
    // listener. The first seat offered is kept; later ones are passed over.
    auto bind = [&](wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
            seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    };
    wl_registry* registry = keyboard_client::bindGlobals(display, bind);
    if (!seat || !manager)
        return fail(kTool, "the compositor offers no seat or no virtual keyboard");
    auto* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The order of the layouts gives the group numbers: us comes first and is group 0, ru is group
    // 1.
    const xkb_rule_names names{"evdev", "pc105", "us,ru", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return fail(kTool, "no us,ru keymap");
    const std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1),
                                                            &std::free);
    // The terminating null is counted and written too, as the receiver maps the keymap as a C
    // string.
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size))
        return fail(kTool, "cannot hold the keymap");
    // The protocol makes a key sent before the keymap an error, so the keymap goes first, and the
    // round trip ends before "ready" invites commands.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    const int status = keyboard_client::serve(display, kTool, [keyboard](const std::string& command,
                                                                          std::istream& in) {
        // The same three variables serve both commands. "key 1200 30 1" gives a = 1200 as the
        // time, b = 30 as the keycode and c = 1 for pressed.
        uint32_t a = 0, b = 0, c = 0, d = 0;
        in >> a >> b >> c;
        if (command == "key") {
            zwp_virtual_keyboard_v1_key(keyboard, a, b, c);
        } else if (command == "mods") {
            in >> d;
            // The fourth number is the group: "mods 0 0 0 1" holds no modifier and switches to
            // Cyrillic.
            zwp_virtual_keyboard_v1_modifiers(keyboard, a, b, c, d);
        } else {
            // Makes serve() stop with "unknown command" and status 1, without an "ok".
            return false;
        }
        return true;
    });
    if (status != 0)
        return status;
    // What the manager made goes before the manager. The destroy requests are queued, and the
    // round trip below delivers them before the connection closes.
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(manager);
    wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    close(fd);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
