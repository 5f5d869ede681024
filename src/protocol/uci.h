// protocol/uci.h: start-up, the command loop and the command dispatcher.
#pragma once

constexpr int LineBufferSize = 65536;  // a command line holds at most 65535 characters

// Control flags; touched by the main thread only.
extern bool prepared;       // engine_prepare has run
extern bool searching;      // a "go" is being executed
extern bool hold_bestmove;  // infinite or ponder search not yet released by "stop"/"ponderhit"
extern bool bestmove_held;  // finished search whose bestmove waits for "stop"/"ponderhit"

// The whole program: start-up, then commands until "quit" or end of input.
[[noreturn]] void uci_main();
[[noreturn]] void uci_command_loop();

// Reads one line from standard input and executes it; ends the process on "quit" or end of input.
void uci_execute_line();

// Executes one command line as the dispatcher does (the line is not modified).
void uci_dispatch(const char* line);

// Option defaults and every static table: what start-up does before it reads a command.
void engine_init();

// One-time costly set-up, deferred until the GUI has sent its options.
void engine_prepare();

// Immediate effects of "setoption" once prepared.
void engine_resize_hash();
void engine_change_thread_count();
