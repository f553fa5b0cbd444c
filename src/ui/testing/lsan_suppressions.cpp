// Link into test programs that shape or paint: fontconfig, Pango, GLib and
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
         "leak:libgdk_pixbuf-2.0.so\n";
}
