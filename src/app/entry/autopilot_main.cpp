// The program with a scripted operator at the keyboard, for running the closing where nobody sits
// at the screen (scripts/run_main.sh without a display):
//
//   fechamento_autopilot [--screenshot FILE.png]
//
// It starts exactly as the program does (Admin.ini beside the executable), answers the boxes of
// the start-up work with their default button, then presses
// "&Transferencia", answers Yes and every later box with its default button, saves the finished
// window as a PNG and presses "&Sair". Each box is printed as the operator saw it
// ("box [caption] text [Sim] [Não] -> Sim": its buttons left to right, then the one pressed), and
// the time from the press of "&Transferencia" to the end of its handler as "closing handler: S s".
// When the closing fails it prints the error it saw ("error: ..." on stdout and stderr) and closes
// the window. Exit status 0 when the window reached its Finished state, 1 when it did not, 2 on a
// usage error.
#include <QString>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/program.h"
#include "app/scripted_operator.h"
#include "platform/ansi_text.h"
#include "platform/number_text.h"

int main(int argc, char** argv) {
  QString screenshot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = QString::fromLocal8Bit(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--screenshot FILE.png]\n", argv[0]);
      return 2;
    }
  }
  bool finished = false;
  bool reported = false;  // the scripted operator reached its end and said how it went
  zel::ProgramOptions options;
  options.OnSessionCreated = [&](zel::ProgramSession& session) {
    zel::ScriptedOperatorOptions script;
    script.ScreenshotPath = screenshot;
    script.OnBox = [](const std::string& caption, const std::string& text,
                      const std::string& buttons, const std::string& answer) {
      std::printf("box [%s] %s %s -> %s\n", caption.c_str(), text.c_str(), buttons.c_str(),
                  answer.c_str());
      std::fflush(stdout);
    };
    script.OnClosingTimed = [](double seconds) {
      std::printf("closing handler: %s s\n", zel::FloatToFixedText(seconds, 3).c_str());
      std::fflush(stdout);
    };
    script.OnDone = [&finished, &reported, &session](bool done, const QString& saved) {
      finished = done;
      reported = true;
      std::printf("window: %s\n", done ? "Finished" : "did not finish");
      if (!done) {
        const std::string& failure = session.Store().LastFailure();
        const std::string shown = failure.empty() ? std::string("the closing did not reach its end")
                                                  : zel::AnsiToUtf8(failure);
        std::printf("error: %s\n", shown.c_str());
        std::fprintf(stderr, "fechamento_autopilot: error: %s\n", shown.c_str());
      }
      if (const zel::TFrmFechamento* window = session.WindowOrNull()) {
        const zel::WindowModel& m = window->Model();
        std::printf("%s\nstart %s, end %s, elapsed %s\n",
                    zel::AnsiToUtf8(m[zel::Widget::label2].Text).c_str(),
                    m[zel::Widget::lbl3].Text.c_str(), m[zel::Widget::lbl5].Text.c_str(),
                    m[zel::Widget::lbl7].Text.c_str());
      }
      if (!saved.isEmpty()) std::printf("screenshot: %s\n", saved.toStdString().c_str());
      std::fflush(stdout);
    };
    zel::StartScriptedOperator(session, script);
  };
  const int status = zel::RunProgram(argc, argv, options);
  if (status == 0 && !reported) {
    // The program ended before the scripted operator saw its window: a copy of the program
    // already runs on this machine (it gave the window to that one), or the start-up work ended it.
    std::fprintf(stderr,
                 "fechamento_autopilot: error: the program ended before its window was shown "
                 "(another copy of it running on this machine?)\n");
  }
  return status != 0 ? status : (finished ? 0 : 1);
}
