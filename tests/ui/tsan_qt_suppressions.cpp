// Built into the GUI tests only with ThreadSanitizer. Qt is not built with it:
// its own worker threads (the raster painter's thread pool, the file
// dialog's directory reader) hand memory to each other under Qt's own
// futex-based locks, which ThreadSanitizer cannot see, so it reports every
// such hand-over inside Qt as a race. These lines ignore what Qt's libraries
// do themselves (their calls of new, delete, memcpy, pthread_*); every access
// made by the program's own code stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n";
}
