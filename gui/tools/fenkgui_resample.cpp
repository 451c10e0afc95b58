// Main window: the locus resampling tool. A placeholder until it lands.
#include "fenkgui.h"

void FENKGUI::resample() {}
