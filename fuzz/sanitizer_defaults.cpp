// Built into every program of a sanitizer build (make test SANITIZE=1), so
// that a report ends the process by abort even where a test starts it with
// an environment of its own, without ASAN_OPTIONS: an expected exit code 1
// cannot then hide a report.

extern "C" const char *__asan_default_options() {
    return "abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:"
           "check_initialization_order=1";
}

extern "C" const char *__ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }
