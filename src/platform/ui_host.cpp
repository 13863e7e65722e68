#include "platform/ui_host.h"

#include <cstdio>

#include "platform/ansi_text.h"

namespace zel {
namespace {

UiHost* g_installed_host = nullptr;

}  // namespace

UiHost& CurrentUiHost() {
  static PlainUiHost plain_host;
  return g_installed_host != nullptr ? *g_installed_host : plain_host;
}

void SetUiHost(UiHost* host) { g_installed_host = host; }

void PlainUiHost::ProcessPendingEvents() {
  ++PendingEventCalls;
  if (OnPendingEvents) OnPendingEvents();
}

int PlainUiHost::ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
  Shown.push_back({text, caption, flags});
  if (!Quiet)
    std::fprintf(stderr, "[%s] %s\n", AnsiToUtf8(caption).c_str(), AnsiToUtf8(text).c_str());
  return Answer;
}

}  // namespace zel
