/*
 * Times the least work of reading the PRIMARY selection: one connection and one unmapped 1×1
 * window, made once, then per iteration a conversion request, a wait for the owner's answer and a
 * read of the property it filled.
 */
#include "bench_floors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vorn::bench {

void run_bare_primary_read(benchmark::State& state, const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom prop = XInternAtom(d, "BENCH_SELECTION", False);
  for (auto _ : state) {
    XConvertSelection(d, XA_PRIMARY, utf8, prop, win, CurrentTime);
    XFlush(d);
    XEvent e;
    // Other events are dropped until SelectionNotify comes; when no one owns PRIMARY the server
    // still sends one, with no property, and the read below finds no data.
    do {
      XNextEvent(d, &e);
    } while (e.type != SelectionNotify);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Delete is True, so the property goes with the read and the next conversion starts from none;
    // the length of 1<<20 is in 32-bit units.
    XGetWindowProperty(d, win, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                       &after, &data);
    benchmark::DoNotOptimize(data);
    if (data != nullptr) XFree(data);
  }
  XDestroyWindow(d, win);
  XCloseDisplay(d);
}

}  // namespace vorn::bench
