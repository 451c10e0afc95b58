// Main window: the coordinates generator. A placeholder until it lands; the
// actions stand in the menus and tool bars already.
#include "fenkgui.h"

void FENKGUI::generate() {}
