// Next and Previous through the images of the current image's folder.
#include "view/CLumetraAppView.h"

#include "app/CLumetraAppDoc.h"
#include "platform/NativeName.h"
#include "view/NavigationList.h"

#include <QFileInfo>

bool CLumetraAppView::AdoptNavigationFolder(const QString& path)
{
    const QString folder = Navigation::FolderOf(path);
    if (folder == m_strNavigationFolder) return false; // paths compare exactly
    m_strNavigationFolder = folder;
    return true;
}

int CLumetraAppView::BuildNavigationList(bool selectCurrent)
{
    m_navigationList.clear();
    m_nNavigationPosition = 0;
    if (m_strNavigationFolder.isEmpty()) return 0;
    m_navigationList = Navigation::BuildNames(m_strNavigationFolder);
    if (selectCurrent)
    {
        const int at = Navigation::IndexOf(m_navigationList, Navigation::NameOf(m_strCurrentImagePath));
        if (at >= 0) m_nNavigationPosition = at;
    }
    return int(m_navigationList.size());
}

bool CLumetraAppView::CanGoNext() const { return m_nNavigationPosition < int(m_navigationList.size()) - 1; }
bool CLumetraAppView::CanGoPrevious() const { return m_nNavigationPosition > 0 && !m_navigationList.isEmpty(); }

namespace
{
QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}
} // namespace

void CLumetraAppView::OnNextImage()
{
    if (m_navigationList.isEmpty() || m_nNavigationPosition + 1 >= int(m_navigationList.size())) return;
    ShowNavigationPosition(m_nNavigationPosition + 1);
}

void CLumetraAppView::OnPreviousImage()
{
    if (m_navigationList.isEmpty() || m_nNavigationPosition <= 0) return;
    ShowNavigationPosition(m_nNavigationPosition - 1);
}

void CLumetraAppView::ShowNavigationPosition(int position)
{
    m_nNavigationPosition = position;
    const QString name = m_navigationList[position];
    const QString path = Join(m_strNavigationFolder, name);
    // A file that is gone is stepped onto and nothing more happens.
    if (path.isEmpty() || !NativeName::Exists(path) || path == m_strCurrentImagePath) return;
    UpdateStatusLine(LoadImageFile(path));
    if (m_pDocument)
    {
        m_pDocument->SetImagePath(path);
        m_pDocument->SetTitle(name);
    }
}
