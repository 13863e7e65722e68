// Hands a composed message to Python's email package (the reference parser, run by the system's
// own python3) and returns what it understood, keyed as tests/mail/parse_mime.py prints it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zel::test {

// Keys: subject, from.0.name, from.0.addr, to.N.name/addr, cc.N..., header.N, defects, and per
// part p, p.0, ...: .type .charset .cte .disposition .filename .description .count .body.
// Values are the UTF-8 texts (body: the decoded bytes). Fails the test when the parser fails.
std::map<std::string, std::string> ParseWithPython(const std::vector<std::string>& lines);

}  // namespace zel::test
