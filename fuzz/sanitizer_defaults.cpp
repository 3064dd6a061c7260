// sanitizer_defaults.cpp: the sanitizer options the fuzz targets start with
// (ASAN_OPTIONS and UBSAN_OPTIONS given by hand are read after these and win).
// detect_stack_use_after_return keeps instrumented frames on ASan's fake
// stacks: a worker ended by cancellation would otherwise leave stale poison on
// its real stack, which ASan's unwinding then mistakes for a fault of its own.
extern "C" __attribute__((used, visibility("default"))) const char *__asan_default_options() {
  return "abort_on_error=1:detect_stack_use_after_return=1:allocator_may_return_null=1";
}
extern "C" __attribute__((used, visibility("default"))) const char *__ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
