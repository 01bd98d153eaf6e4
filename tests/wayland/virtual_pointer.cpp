// A virtual pointer for the Wayland end-to-end tests: it sends the moves
// and button presses it reads from stdin, one a line, with the times the
// test chose, and answers "ok" once the compositor has them.
//   move TIME X Y WIDTH HEIGHT   to X, Y of an output WIDTH by HEIGHT
//   button TIME CODE STATE       evdev button code, STATE 1 pressed, 0 released

#include "keyboard_client.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <cstring>
#include <iostream>

namespace {

constexpr const char* kTool = "virtual_pointer";

} // namespace

int main()
{
    using keyboard_client::fail;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return fail(kTool, "no Wayland display");
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    auto bind = [&](wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
            seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    };
    wl_registry* registry = keyboard_client::bindGlobals(display, bind);
    if (!seat || !manager)
        return fail(kTool, "the compositor offers no seat or no virtual pointer");
    auto* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;

    const int status = keyboard_client::serve(display, kTool, [pointer](const std::string& command,
                                                                         std::istream& in) {
        uint32_t time = 0, a = 0, b = 0;
        in >> time >> a >> b;
        if (command == "move") {
            uint32_t width = 0, height = 0;
            in >> width >> height;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, time, a, b, width, height);
        } else if (command == "button") {
            zwlr_virtual_pointer_v1_button(pointer, time, a, b);
        } else {
            return false;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        return true;
    });
    if (status != 0)
        return status;
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
