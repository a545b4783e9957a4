// The program's two posted events: never delivered by a direct call.
#pragma once

#include <QEvent>

// Posted by the document to the frame after a file was opened, and by the frame to the view.
inline const QEvent::Type kImageFileOpenedEvent = QEvent::Type(QEvent::User + 100);
// Posted by the preview to the view: switch between the file list and the image.
inline const QEvent::Type kToggleFaceEvent = QEvent::Type(QEvent::User + 101);
