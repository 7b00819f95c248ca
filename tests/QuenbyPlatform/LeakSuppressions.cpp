// libatspi (2.46) drops the pending call of a method call whose reply wait ran
// out of time without releasing it. The tests that stall an application make
// such calls on purpose; the leak is libatspi's, not ours. Full stacks are
// needed to see its frame through libraries built without frame pointers.

extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() { return "leak:dbind_send_and_allow_reentry\n"; }
