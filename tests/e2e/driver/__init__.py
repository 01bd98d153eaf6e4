"""The one driver of the end-to-end tests, the benchmarks and the pictures:
the real program on a desktop of its own, typed at with key times the
window system records, and read through its accessibility interface.

- waiting: polling for a condition, never a fixed sleep;
- processes: starting what a test needs so that it ends with the test,
  also when a timeout kills the test;
- x11, wayland: the sessions and their keyboards (Xvfb with XTest and
  XRecord; headless sway with a virtual keyboard);
- reading: the window through AT-SPI, and a screen reader's listener;
- orca: Orca itself, headless;
- input_methods: ibus and fcitx5 on the test's own bus;
- settings: the program on one desktop setting (session, input method,
  screen reader), a row of the table the promises are run across.
"""
