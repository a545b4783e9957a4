// The small flat button at the right end of a pane caption.
#pragma once

#include "frame/CFlatButton.h"

class CCaptionButton : public CFlatButton
{
    Q_OBJECT
public:
    explicit CCaptionButton(QWidget* parent = nullptr);
    // Takes the caption's font and the caption look: a highlight under the mouse, a blue border
    // when hot, the face colour as the cold border.
    virtual bool SetupCaptionButton(const QFont* font);

    inline static const QColor kHotBorder{49, 106, 197};
};

// The 16x16 close mark of a caption button.
QIcon MakeCloseIcon();
