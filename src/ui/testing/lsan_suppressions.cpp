// Link into test programs that shape or paint (with VORN_LSAN_DESKTOP, also
// those that open real windows): fontconfig, Pango, GLib, Cairo and
// librsvg keep process-wide caches (fonts, patterns, types) that they never
// free, which the leak checker would otherwise report at exit.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         // The scaled fonts a thread's own font map leaves in Cairo's cache.
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:librsvg-2.so\n"
         "leak:libgdk_pixbuf-2.0.so\n"
#ifdef VORN_LSAN_DESKTOP
         // What Mesa's GL driver (LLVM) and the D-Bus client under it keep.
         "leak:libLLVM-15.so\n"
         "leak:libdbus-1.so\n"
#endif
      ;
}

#ifdef VORN_LSAN_DESKTOP
#include <dlfcn.h>

#include <initializer_list>

namespace {
// SDL loads the X extension libraries and Mesa's GL driver when video starts
// and unloads them when it ends, once per test; what they keep would then be
// reported from an unknown module. Pinned, they keep their names.
const bool pinned = [] {
  for (const char* lib :
       {"libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXfixes.so.3", "libXrandr.so.2",
        "libXss.so.1", "libXinerama.so.1", "libXrender.so.1", "libxkbcommon.so.0", "libGL.so.1",
        "libGLX.so.0", "libGLX_mesa.so.0", "libGLdispatch.so.0", "libselinux.so.1",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
  return true;
}();
}  // namespace
#endif
