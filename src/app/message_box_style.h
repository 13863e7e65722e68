// What a message box looks like and answers, decoded from the platform's numeric flags.
//
// Flags are the platform's message-box values: the low four bits choose the buttons (0 OK,
// 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel), bits 4 to 7 the
// icon (0x10 error, 0x20 question, 0x30 warning, 0x40 information), bits 8 and 9 the default
// button (0x100 the second). Other bits (0x2000 task-modal, ...) change nothing here: every box is
// modal for the whole program. Unknown button sets show OK; an unknown icon shows none; a default
// beyond the last button falls back to the first.
//
// Results are the platform's button codes: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes,
// 7 No. Closing a box without a button answers its escape code (Cancel when present, else No,
// else the only button).
#pragma once

#include <vector>

#include "routines/ui_operations.h"

namespace zel {

enum class BoxIcon { None, Error, Question, Warning, Information };

// The flags of a plain box: OK, no icon.
inline constexpr int kMbOk = 0;

// Button codes beside kIdOk, kIdYes and kIdNo (routines/ui_operations.h).
inline constexpr int kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5;

struct MessageBoxStyle {
  std::vector<int> Buttons;  // button codes, left to right
  BoxIcon Icon = BoxIcon::None;
  int DefaultButton = kIdOk;  // a code from Buttons
  int EscapeButton = kIdOk;   // the answer when the box is closed without a button
};

MessageBoxStyle DecodeMessageBoxFlags(int flags);

// The caption of a button (system text, "&" before the access key): the program's own Portuguese
// texts, so that the boxes read "Sim", "Não", "OK", "Cancelar" whatever the system's language.
const char* ButtonCaption(int code);

}  // namespace zel
