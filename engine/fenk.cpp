#include "fenk.h"

int fenkMain(int, char **) { return 0; }
