#pragma once
// CSkinIconButton: the big buttons of the right-hand panels (Start, Details, Run, Backup,
// Restore): a 25 x 25 icon and a bold blue text over the skin, a raised frame under the mouse,
// a sunken one while pressed, grey text and a darker icon when disabled.

#include "skin/skin_button.h"

class CSkinIconButton : public CSkinButtonBase
{
public:
    explicit CSkinIconButton(int iconBitmapId = 0);

    void SetIcon(int iconBitmapId) { m_iconId = iconBitmapId; }
    int Icon() const { return m_iconId; }

protected:
    void Paint(CSkinCanvas& canvas, UINT state) override;

private:
    int m_iconId;
};
