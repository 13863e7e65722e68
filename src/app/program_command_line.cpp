/*
 * Parses the arguments with Qt's parser before any application exists. It returns a status for
 * help, version or a bad command line, and nullopt when the program should run. Qt's own options
 * are registered only so the parser accepts them; argv is left unchanged for QApplication to read
 * them. Help is checked before version, so giving both prints only the help.
 */
#include "app/program_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

#include "platform/program_version.h"

namespace zel {
namespace {

constexpr const char* kHelpText =
    "Uso: fechamento [opções]\n"
    "Fechamento de estoque da loja, com a janela. As configurações vêm do Admin.ini.\n"
    "\n"
    "Opções:\n"
    "  -h, --help     Mostra esta ajuda e sai.\n"
    "  -v, --version  Mostra a versão e sai.\n";

// Qt's own options that take a value; the application reads them once it exists.
constexpr const char* kQtValueOptions[] = {
    "platform",   "platformpluginpath", "platformtheme", "plugin",       "display", "style",
    "stylesheet", "qwindowgeometry",    "qwindowicon",   "qwindowtitle", "session"};
// These Qt options take no value; they are declared so that, for example, -reverse is not reported
// as unknown.
constexpr const char* kQtFlagOptions[] = {"reverse", "nograb", "dograb", "sync"};

// Writes in the local 8-bit encoding so the accented texts show correctly in the terminal.
void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

}  // namespace

std::optional<int> ReadProgramCommandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  // "-platform" is one option, as Qt's own options are written.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version(QStringList{"v", "version"});
  parser.addOption(help);
  parser.addOption(version);
  for (const char* name : kQtValueOptions) parser.addOption(QCommandLineOption(name, {}, "valor"));
  for (const char* name : kQtFlagOptions) parser.addOption(QCommandLineOption(name));

  if (!parser.parse(arguments)) {
    const QStringList unknown = parser.unknownOptionNames();
    // An unknown one-letter name gets one dash and a longer name gets two: 'x' is shown as '-x',
    // 'foo' as '--foo'. Other failures, such as a missing value, use the parser's own message.
    const QString what = unknown.isEmpty()
                             ? parser.errorText()
                             : QString("opção desconhecida '%1%2'")
                                   .arg(unknown.first().size() == 1 ? "-" : "--", unknown.first());
    Print(stderr, "fechamento: " + what + "\nUse fechamento --help para ver as opções.\n");
    return 2;
  }
  if (parser.isSet(help)) {
    Print(stdout, QString::fromUtf8(kHelpText));
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("fechamento %s\n", ProgramVersion());
    return 0;
  }
  // A bare word such as 'abc' ends the run with status 2, but only after help and version have
  // been checked.
  if (!parser.positionalArguments().isEmpty()) {
    Print(stderr, "fechamento: argumento inesperado '" + parser.positionalArguments().first() +
                      "'\nUse fechamento --help para ver as opções.\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace zel
