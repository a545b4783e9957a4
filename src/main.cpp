/*
 * Hands the command line to RunVevivedUdi and returns its status as the program's.
 */
#include "app/HeadlessFaces.h"

int main(int argc, char** argv) { return RunVevivedUdi(argc, argv); }
