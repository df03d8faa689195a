// The DOS program's host: on a real PC the machine is its own host, and
// once start.S has made the segment fit to run in, the program runs.
#include "app/host_interface.h"

// Called by start.S; if the program ever returned, start.S ends the run
// with return code 1.
extern "C" [[noreturn]] void dos_main() {
    run_program();
}
