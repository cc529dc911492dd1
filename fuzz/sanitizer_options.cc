// Linked into every program of the sanitizer build. A report stops the
// program with SIGABRT, never with an exit status the program itself uses
// (1 would pass for the error screen), and the tests then fail on it.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:"
           "check_initialization_order=1:strict_init_order=1";
}

extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:halt_on_error=1:print_stacktrace=1"; }
