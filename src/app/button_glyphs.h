// The glyphs of the window's three buttons, drawn in code (24 × 24 pixels, transparent ground).
#pragma once

#include <QIcon>

namespace zel {

QIcon TransferGlyph();    // a green arrow into a box: "&Transferencia"
QIcon NoTransferGlyph();  // a red no-entry sign: "Não Transferir"
QIcon ExitGlyph();        // an open door with an arrow leaving: "&Sair"

}  // namespace zel
