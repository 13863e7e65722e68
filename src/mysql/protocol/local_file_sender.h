// The client's side of LOAD DATA LOCAL INFILE: answers the server's request for a file over the
// packet layer. Only a file that the statement just sent names (`named`, from its text) is read and
// sent, in packets of at most 8192 bytes, then the empty packet that ends it; a request for any
// other file, or a file that cannot be read, is answered with the empty packet alone, never with
// anything else of the disk. The server's reply is then read; its error raises as it is, except
// that the refusal of an empty file sent in place of an unreadable or unasked-for one becomes
// EMySqlException 2000 saying why the file was not sent (a complete reply).
#pragma once

#include <string>
#include <vector>

#include "mysql/transport/net.h"

namespace zel {

// `named` loses the file once it was asked for. Returns why the file was not sent, or empty.
std::string SendLocalFile(TMySqlNet& net, const std::string& file_name,
                          std::vector<std::string>& named);

}  // namespace zel
