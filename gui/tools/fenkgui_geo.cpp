// Main window: the geographic distance tool. A placeholder until it lands.
#include "fenkgui.h"

void FENKGUI::computeGeo() {}
