// Start-up of the program and its scriptable faces: --list, --status, --screenshot and
// --wallpaper run the same code as the windows and print or write what they would show;
// --select FILE starts in the list face of FILE's folder with FILE's row selected and previewed;
// --save-as IN OUT converts an image as Save As does.
#pragma once

int RunVevivedUdi(int argc, char** argv);
