// Which local files a statement text asks the server to request: the file names of its
// LOAD DATA ... LOCAL INFILE 'name' (and LOAD XML ... LOCAL INFILE) statements. The client sends a
// file only when the server asks for one of these names in reply to that text.
//
// The scan knows quotes ('...', "...", `...`), comments ("#", "-- ", "/* */"; the executable
// "/*! */" form counts as statement text) and ";" between statements. A name is given as the server
// reads it: each literal yields its value with backslash escapes and, when different, its value
// without them (the server's NO_BACKSLASH_ESCAPES mode). Never raises; an unterminated literal
// names nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

std::vector<std::string> LocalInfileNames(std::string_view statement_text);

}  // namespace zel
