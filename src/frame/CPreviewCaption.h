// The preview pane's caption: "Preview" or the previewed image's description, no close button.
#pragma once

#include "frame/CTreeSingleCaption.h"

class CPreviewCaption : public CTreeSingleCaption
{
    Q_OBJECT
public:
    using CTreeSingleCaption::CTreeSingleCaption;
    bool OnCloseButton() override { return true; }
};
