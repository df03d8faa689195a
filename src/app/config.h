// The dialogs about LEXIMOR.CFG: the first-run dialog that has a new one
// made, the notices of a failed save, the question before saving over a
// file another program changed, and the wait for another program's lock.
#pragma once

#include <cstdint>

#include "app/config_file.h"
#include "toolkit/window.h"

// ---- loading at start-up --------------------------------------------------------
enum class LoadOutcome : uint8_t {
    loaded,     // the file was read and accepted
    created,    // a new empty file was made; config_image keeps the defaults
    declined,   // Esc in the dialog: no file was made; config_image keeps the defaults
    must_exit,  // the file cannot be created and the user has been told
};

// The dialog shown when no file was read (first run), and its variants for a
// file that cannot be used and for a file that could not be made.
extern WindowDef new_config_dialog;
extern WindowDef invalid_file_dialog;
extern WindowDef creation_error_dialog;
// The notice of a save that failed, and the same naming the copy kept.
extern WindowDef save_error_dialog;
extern WindowDef kept_copy_dialog;
// The question of a save that finds the file changed by another program.
extern WindowDef changed_file_dialog;
// While another program holds the writers' lock: the notice of the wait,
// then the question whether to wait again.
extern WindowDef lock_wait_notice;
extern WindowDef lock_held_dialog;

// Reads LEXIMOR.CFG, or asks the user to have an empty one made.
LoadOutcome load_config();
// The dialog for a file that cannot be used; `reason` picks its variant.
LoadOutcome offer_new_config(ReadFailure reason);

// How long a save waits for another program's lock before it asks: about
// 5 seconds.
constexpr uint16_t LOCK_WAIT_TICKS = 91;

// write_config_file on LEXIMOR.CFG under the writers' lock.  While another
// program holds the lock the save says that it waits, and after
// LOCK_WAIT_TICKS asks: Enter waits again, Esc gives up (busy).  A file
// changed by another program is saved over only when the user says so in
// changed_file_dialog, else the result is changed_elsewhere.  After busy and
// changed_elsewhere the caller goes back to the menu.
ConfigWrite save_config();
// The result of the last save_config, for a host that tells it otherwise.
extern ConfigWrite last_save;
// Tells the user that the save failed, and where the settings are if they
// were kept, and waits for one key.
void report_save_failure(const ConfigWrite& failure);
