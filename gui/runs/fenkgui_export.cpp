// Main window: the summary's charts and exports (DIC and correlation charts,
// the table as text, CLUMPP files). Placeholders until they land.
#include "fenkgui.h"

void FENKGUI::exportToClumppPopfile() {}
void FENKGUI::exportTableToText() {}
void FENKGUI::plotTableDIC() {}
void FENKGUI::plotTableCOR() {}
void FENKGUI::plotTableCrit(QString) {}
