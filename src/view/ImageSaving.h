// The save step of Save As, shared by the window and the headless face: the format table
// decides the save operation of the image control, and a failure says why.
#pragma once

#include <QString>

class CVevivedUdi;

struct SaveChoice
{
    QString path;
    int quality = -1; // JPEG quality, -1 when none was chosen
    bool resize = false;
    int width = 0;
    int height = 0;
};

// Writes what the control shows to choice.path; false with the reason in *reason.
bool SaveThroughControl(CVevivedUdi& control, const SaveChoice& choice, QString* reason);
