// With afl-g++'s classic instrumentation every instrumented object carries its own fork server,
// which starts at the first instrumented code that runs. A target whose static initialisers run
// instrumented code (a replaced operator new, a library's tables) would start that one before
// main, and it cannot drive the persistent loop the driver uses: every input then times out.
// AFL's runtime fork server is therefore started from the init array ahead of every ordinary
// static initialiser. The entry is data, not a function, so nothing instrumented runs first.
extern "C" void __afl_manual_init(void);

__attribute__((section(".init_array.00101"), used)) static void (*const start_afl_fork_server_first)(void) =
    __afl_manual_init;
