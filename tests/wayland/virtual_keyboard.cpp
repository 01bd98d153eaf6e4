// A virtual keyboard for the Wayland end-to-end test: it sends the key
// events and modifier states it reads from stdin, one a line, with the times
// the test chose, and answers "ok" once the compositor has them.
//   key TIME KEYCODE STATE      evdev keycode, STATE 1 pressed, 0 released
//   mods DEPRESSED LATCHED LOCKED GROUP
// Its keymap is us,ru: Latin in group 0, Cyrillic in group 1.

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Both stay null until their global is announced, which is how main tells that the compositor
// lacks one.
struct Globals
{
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

// Runs once for each global the compositor announces, inside the first roundtrip in main. The
// first seat is kept and later ones are passed over. Both are bound at version 1, enough for the
// requests sent here.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

// Has nothing to do, but must exist: libwayland aborts on an event whose listener entry is null.
void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemove};

int fail(const char* what)
{
    std::fprintf(stderr, "virtual_keyboard: %s\n", what);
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
    // Asking for the registry only queues a request. The roundtrip sends it and waits while
    // global() fills in the fields, so they can be tested only afterwards.
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager)
        return fail("the compositor offers no seat or no virtual keyboard");
    auto* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", "us,ru", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return fail("no us,ru keymap");
    // xkbcommon hands over a malloc'ed string, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1),
                                                            &std::free);
    // The size counts the terminating null, which goes into the memory file with the text.
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size))
        return fail("cannot hold the keymap");
    // The keymap has to precede every key or modifiers request; the protocol makes it an error
    // otherwise. libwayland sends a duplicate of fd, so this one is still ours to close.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    wl_display_roundtrip(display);
    // std::endl flushes, without which the word could sit in the buffer of a pipe while the test
    // waits for it.
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        // "key 1000 30 1" gives a=1000, b=30, c=1. Numbers left off the end of a line stay 0, and
        // only "mods" reads a fourth.
        uint32_t a = 0, b = 0, c = 0, d = 0;
        in >> command >> a >> b >> c;
        if (command == "key") {
            zwp_virtual_keyboard_v1_key(keyboard, a, b, c);
        } else if (command == "mods") {
            in >> d;
            zwp_virtual_keyboard_v1_modifiers(keyboard, a, b, c, d);
        } else {
            // An empty line ends up here too, and stops the program.
            return fail("unknown command");
        }
        // The answer is held back until the compositor has handled the request; a negative result
        // means the connection failed.
        if (wl_display_roundtrip(display) < 0)
            return fail("the compositor went away");
        std::cout << "ok" << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwp_virtual_keyboard_manager_v1_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    // The destroy requests above are only queued, so they are sent and handled before the
    // connection closes.
    wl_display_roundtrip(display);
    close(fd);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
