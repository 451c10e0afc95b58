// fenk: the engine's entry point. All of its work lives in the engine library.
#include "fenk.h"

int main(int argc, char **argv) { return fenk::fenkMain(argc, argv); }
