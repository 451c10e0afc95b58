// Main window: prediction for new data from registered runs. A placeholder
// until it lands.
#include "fenkgui.h"

bool FENKGUI::predictRuns() { return false; }
