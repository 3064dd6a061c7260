// defaults.cpp: the sanitizer options every test program of a sanitizer build
// starts with, however it is run (ctest through a preset, ctest --test-dir, or
// the program by hand). Options given in ASAN_OPTIONS, UBSAN_OPTIONS or
// TSAN_OPTIONS are read after these and win.
//
// detect_stack_use_after_return keeps instrumented frames on ASan's own fake
// stacks. Without it a thread ended by cancellation (os::ThreadTerminate
// unwinds it from inside a blocking call) leaves the poison of the frames it
// skipped on its real stack, and ASan's unwinding hook then trips over that
// stale poison with an internal CHECK failure instead of reporting anything
// about the program.

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options() {
  return "detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1";
}
extern "C" __attribute__((used, visibility("default"))) const char *__ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((used, visibility("default"))) const char *__tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1";
}
#endif
