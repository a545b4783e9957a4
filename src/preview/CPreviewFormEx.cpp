#include "preview/CPreviewFormEx.h"

#include "app/AppEvents.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CPreviewCaption.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ZoomMath.h"
#include "foldertree/CFolderTreeView.h"
#include "preview/PreviewRules.h"
#include "view/CLumetraAppView.h"

#include <QCoreApplication>
#include <QResizeEvent>

CPreviewFormEx::CPreviewFormEx(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CPreviewFormEx"));
    setMinimumHeight(1);
    OnCreate();
}

CPreviewFormEx::~CPreviewFormEx()
{
    Shutdown();
    m_wndImage->disconnect(this);
}

int CPreviewFormEx::OnCreate()
{
    m_wndImage = new CVevivedUdi(this);
    m_wndImage->setObjectName(QStringLiteral("1004"));
    // The preview holds its own request on the one loader: it decodes on the loader's workers
    // and never evicts the image face's image.
    m_wndImage->SetConsumer(CImageLoader::Consumer::Preview);
    m_wndImage->SetDecodeOnWorker(true);
    m_wndCaption = new CPreviewCaption(this);
    if (!m_wndCaption->Create(this, PreviewRules::Caption(), QRect(), 65535)) return -1;
    m_wndCaption->SetShowCloseButton(false);
    setFocusProxy(m_wndImage);
    connect(m_wndImage, &CVevivedUdi::PixelsReady, this, &CPreviewFormEx::OnPixelsReady);
    connect(m_wndImage, &CVevivedUdi::Event3, this, &CPreviewFormEx::OnImageEvent3);
    return 0;
}

void CPreviewFormEx::Shutdown()
{
    m_bShutDown = true;
    if (m_wndImage) m_wndImage->ClearImage();
    m_strPending.clear();
}

void CPreviewFormEx::OnInitialUpdate()
{
    m_wndImage->SetBackColor(255, 255, 255);
    m_wndImage->ApplyPreviewSetting(0);
}

void CPreviewFormEx::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CPreviewFormEx::OnSize(int cx, int cy)
{
    if (m_wndCaption) m_wndCaption->setGeometry(0, 0, cx, kCaptionHeight);
    if (m_wndImage) m_wndImage->setGeometry(0, kImageTop, cx, std::max(0, cy - kCaptionHeight));
    m_nPaneWidth = cx;
}

QSize CPreviewFormEx::ImageArea() const { return QSize(width(), std::max(0, height() - kCaptionHeight)); }

QString CPreviewFormEx::CaptionText() const { return m_wndCaption->CaptionText(); }

void CPreviewFormEx::ClearPreview()
{
    m_strPending.clear();
    m_wndImage->ClearImage(); // drops what the loader was asked for
    m_wndCaption->UpdateCaption(PreviewRules::Caption());
}

bool CPreviewFormEx::ShowPreview(const QString& path)
{
    if (path.isEmpty() || m_bShutDown)
    {
        ClearPreview();
        return false;
    }
    ++m_nRequests;
    // The header only, here: the pixels come from the loader's workers at the pane's size.
    // Nothing of the previous file stays on screen while this one decodes.
    if (!m_wndImage->LoadImage(path))
    {
        ClearPreview();
        return false;
    }
    const QSize upright(m_wndImage->ImageWidth(), m_wndImage->ImageHeight());
    // A fitted image follows the pane when it is resized (the splitter, or the first layout).
    if (PreviewRules::NeedsFit(upright, size())) m_wndImage->BestFit();
    else m_wndImage->SetZoom(100);
    UpdateCaption();
    m_strPending = path;
    m_wndImage->RequestPixels();
    return true;
}

void CPreviewFormEx::UpdateCaption()
{
    if (!m_wndImage->HasImage()) m_wndCaption->UpdateCaption(PreviewRules::Caption());
    else
        m_wndCaption->UpdateCaption(
            PreviewRules::Caption(m_wndImage->ImageWidth(), m_wndImage->ImageHeight(), m_wndImage->GetBitsPerPixel()));
}

void CPreviewFormEx::OnPixelsReady()
{
    if (m_strPending.isEmpty()) return;
    const QString path = m_strPending;
    m_strPending.clear();
    ++m_nShown;
    // Fails as a load does: an empty control under "Preview".
    if (!m_wndImage->LastError().isEmpty()) m_wndImage->ClearImage();
    UpdateCaption(); // a palette's depth is known once its pixels are
    Q_EMIT PreviewShown(path);
}

CVevivedUdi* CPreviewFormEx::ImageControl()
{
    if (!m_strPending.isEmpty()) m_wndImage->FinishDecoding();
    return m_wndImage;
}

void CPreviewFormEx::OnImageEvent3(short)
{
    QCoreApplication::postEvent(this, new QEvent(kToggleFaceEvent));
}

bool CPreviewFormEx::event(QEvent* event)
{
    if (event->type() == kToggleFaceEvent)
    {
        OnToggleFace();
        return true;
    }
    return QWidget::event(event);
}

void CPreviewFormEx::OnToggleFace()
{
    if (!m_pAppView) return;
    // The folder tree becomes the active pane, then the view switches its face.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* left = qobject_cast<CLeftView*>(w))
        {
            if (QWidget* tree = left->FolderTree())
            {
                tree->setFocus(Qt::OtherFocusReason);
                if (auto* frame = qobject_cast<CMainFrame*>(window())) frame->SetActivePane(tree);
            }
            break;
        }
    QCoreApplication::postEvent(m_pAppView, new QEvent(kToggleFaceEvent));
}
