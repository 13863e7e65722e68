// Reading a password without it ever standing on the command line or on the screen.
#pragma once

#include <string>

namespace zel {

// Asks for a password on the controlling terminal: `prompt` there, the answer read with echo off,
// up to the end of the line. Without a controlling terminal (a script, a pipe) the first line of
// standard input is the password. False when nothing could be read (end of input at once).
bool ReadPasswordFromTerminal(const char* prompt, std::string& password);

}  // namespace zel
