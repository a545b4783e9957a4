// The save step of Save As, shared by the window and the headless face: the format table
// decides the save operation of the image control, and a failure says why.
#pragma once

#include <QImage>

#include <functional>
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

// The same save in two halves, so that the slow half can run on a worker thread: the pixels as
// the control shows them are taken on the control's thread; scaling, encoding and writing touch
// nothing but the prepared values.
struct PreparedSave
{
    QImage image; // when null, `pixels` gives it on the worker
    std::function<QImage(QString*)> pixels;
    QString path;
    int code = 0;
    int quality = 0;
    QSize size; // invalid: as shown
};
bool PrepareSave(CVevivedUdi& control, const SaveChoice& choice, PreparedSave* prepared, QString* reason);
bool WritePreparedSave(const PreparedSave& prepared, QString* reason);
// Whether a file can be made in the destination's folder, found before anything is encoded.
bool DestinationWritable(const QString& path, QString* reason);
