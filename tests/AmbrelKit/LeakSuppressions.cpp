// Fontconfig's caches, filled once when the offscreen platform first lays out
// text, live until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
