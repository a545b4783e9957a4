// Start-up of the program and its scriptable faces: --list, --status and --screenshot run
// the same code as the windows and print or write what they would show.
#pragma once

int RunVevivedUdi(int argc, char** argv);
