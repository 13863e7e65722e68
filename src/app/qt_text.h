// The one crossing between system text (Windows-1252 bytes) and Qt's Unicode strings. Every text
// that reaches a widget, or comes back from one, passes here.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace zel {

QString ToQt(std::string_view ansi);
// Characters the code page lacks become '?'.
std::string FromQt(const QString& text);

}  // namespace zel
