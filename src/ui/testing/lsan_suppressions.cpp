// Link into test programs that shape or paint (with VORN_LSAN_DESKTOP, also
// those that open real windows): fontconfig, Pango, GLib and
// librsvg keep process-wide caches (fonts, patterns, types) that they never
// free, which the leak checker would otherwise report at exit.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:librsvg-2.so\n"
         "leak:libgdk_pixbuf-2.0.so\n"
#ifdef VORN_LSAN_DESKTOP
         // What SDL, Xlib and Mesa's GL driver keep for the process.
         "leak:libSDL2-2.0.so\n"
         "leak:libX11.so\n"
         "leak:libxcb.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libGLX.so\n"
         "leak:libGLdispatch.so\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM-15.so\n"
         "leak:libdbus-1.so\n"
#endif
      ;
}
