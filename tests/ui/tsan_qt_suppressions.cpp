// Built into the GUI tests only with ThreadSanitizer. Qt is not built with it:
// its own worker threads (the raster painter's thread pool, the file
// dialog's directory reader) hand memory to each other under Qt's own
// futex-based locks, which ThreadSanitizer cannot see, so it reports every
// such hand-over inside Qt as a race. These lines ignore what Qt's libraries
// do themselves (their calls of new, delete, memcpy, pthread_*); every access
// made by the program's own code stays checked. GLib, whose main loop Qt's
// event dispatcher runs on and whose worker threads it starts, hands memory
// between its threads the same way (a free on one of its threads of what
// another allocated was reported once at a test's exit).
// A queued call is the same hand-over the other way: the sending thread makes
// its slot object (in Qt's templates, compiled into the program), Qt's event
// queue hands it over under that same unseen lock, and the receiving thread
// deletes it when the call event is destroyed. Only that destructor's frees
// are ignored; the slot the call runs is not part of it and stays checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "race:QMetaCallEvent::~QMetaCallEvent\n";
}
