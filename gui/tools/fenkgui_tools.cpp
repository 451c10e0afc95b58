// Main window: the data preparation tools. Placeholders until the tools
// subsystem lands; the actions stand in the menus and tool bars already.
#include "fenkgui.h"

void FENKGUI::generate() {}
void FENKGUI::resample() {}
void FENKGUI::computeGeo() {}
