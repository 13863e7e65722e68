/*
 * Converts in both directions through UTF-8: system bytes become UTF-8 and then a QString, and
 * back.
 */
#include "app/qt_text.h"

#include "platform/ansi_text.h"

namespace zel {

QString ToQt(std::string_view ansi) { return QString::fromStdString(AnsiToUtf8(ansi)); }

std::string FromQt(const QString& text) { return Utf8ToAnsi(text.toStdString()); }

}  // namespace zel
