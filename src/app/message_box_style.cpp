/*
 * Decodes a numeric flag word into a message box's buttons, icon, default and escape answer, and
 * maps each button code to its Portuguese caption. Callers decode the flags first, then ask for
 * one caption per button.
 */
#include "app/message_box_style.h"

namespace zel {

MessageBoxStyle DecodeMessageBoxFlags(int flags) {
  MessageBoxStyle style;
  switch (flags & 0x0F) {
    case 1: style.Buttons = {kIdOk, kIdCancel}; break;
    case 2: style.Buttons = {kIdAbort, kIdRetry, kIdIgnore}; break;
    case 3: style.Buttons = {kIdYes, kIdNo, kIdCancel}; break;
    case 4: style.Buttons = {kIdYes, kIdNo}; break;
    case 5: style.Buttons = {kIdRetry, kIdCancel}; break;
    default: style.Buttons = {kIdOk}; break;
  }
  switch (flags & 0xF0) {
    case 0x10: style.Icon = BoxIcon::Error; break;
    case 0x20: style.Icon = BoxIcon::Question; break;
    case 0x30: style.Icon = BoxIcon::Warning; break;
    case 0x40: style.Icon = BoxIcon::Information; break;
    default: style.Icon = BoxIcon::None; break;
  }
  // Bits 8 and 9 pick the default button by position. With flags 0x104 (Yes/No, index 1) the
  // default is No; an index past the last button falls back to the first.
  const auto default_index = static_cast<std::size_t>((flags >> 8) & 0x3);
  style.DefaultButton =
      default_index < style.Buttons.size() ? style.Buttons[default_index] : style.Buttons.front();
  style.EscapeButton = style.Buttons.front();
  // Cancel is checked before No, so a Yes/No/Cancel box escapes with Cancel. The early return
  // stops No from replacing it.
  for (int code : {kIdCancel, kIdNo}) {
    for (int b : style.Buttons) {
      if (b == code) {
        style.EscapeButton = code;
        return style;
      }
    }
  }
  return style;
}

const char* ButtonCaption(int code) {
  switch (code) {
    case kIdCancel: return "Cancelar";
    case kIdAbort: return "&Anular";
    case kIdRetry: return "&Repetir";
    case kIdIgnore: return "&Ignorar";
    case kIdYes: return "&Sim";
    case kIdNo: return "&N\xE3o";
    default: return "OK";
  }
}

}  // namespace zel
