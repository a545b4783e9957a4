#include "preview/CPreviewFormEx.h"

#include "app/AppEvents.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CPreviewCaption.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ZoomMath.h"
#include "foldertree/CFolderTreeView.h"
#include "preview/CPreviewDecoder.h"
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
    m_wndImage->SetConsumer(CImageLoader::Consumer::Preview);
    m_wndCaption = new CPreviewCaption(this);
    if (!m_wndCaption->Create(this, PreviewDecode::Caption(), QRect(), 65535)) return -1;
    m_wndCaption->SetShowCloseButton(false);
    setFocusProxy(m_wndImage);
    m_pDecoder = new CPreviewDecoder(this);
    connect(m_pDecoder, &CPreviewDecoder::Ready, this, &CPreviewFormEx::OnDecoded, Qt::QueuedConnection);
    connect(m_wndImage, &CVevivedUdi::Event3, this, &CPreviewFormEx::OnImageEvent3);
    return 0;
}

void CPreviewFormEx::Shutdown()
{
    if (m_pDecoder) m_pDecoder->Shutdown();
    m_nPending = 0;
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
    m_pDecoder->Cancel();
    m_nPending = 0;
    m_wndImage->ClearImage();
    m_wndCaption->UpdateCaption(PreviewDecode::Caption());
}

bool CPreviewFormEx::ShowPreview(const QString& path)
{
    if (path.isEmpty())
    {
        ClearPreview();
        return false;
    }
    const PreviewHeader header = PreviewDecode::ReadHeader(path);
    if (!header.ok)
    {
        ClearPreview();
        return false;
    }
    // Nothing of the previous file stays on screen while this one decodes.
    m_wndImage->ClearImage();
    m_wndCaption->UpdateCaption(PreviewDecode::Caption(header.width, header.height, header.bitsPerPixel));
    m_nPending = m_pDecoder->Request(path, size(), ImageArea());
    return m_nPending != 0;
}

void CPreviewFormEx::OnDecoded(quint64 number)
{
    if (number != m_nPending) return; // replaced by a newer selection
    PreviewImage image;
    if (!m_pDecoder->Take(number, &image)) return;
    Apply(image);
}

CVevivedUdi* CPreviewFormEx::ImageControl()
{
    if (m_nPending)
    {
        PreviewImage image;
        if (m_pDecoder->Wait(m_nPending, &image)) Apply(image);
    }
    return m_wndImage;
}

void CPreviewFormEx::Apply(PreviewImage& image)
{
    m_nPending = 0;
    // The fit rule against the pane as it is now (it may have been resized meanwhile).
    const QSize upright = image.source->UprightSize();
    // A fitted image follows the pane when it is resized (the splitter, or the first layout).
    const bool fitted = PreviewDecode::NeedsFit(upright, size());
    const int zoom = fitted ? ZoomMath::BestFit(upright, ImageArea()) : 100;
    if (image.ok && m_wndImage->AdoptImage(*image.source, zoom, image.denominator, image.scaled, fitted))
        m_wndCaption->UpdateCaption(PreviewDecode::Caption(m_wndImage->GetImageWidth(), m_wndImage->GetImageHeight(),
                                                           m_wndImage->GetBitsPerPixel()));
    else
    {
        // Fails as a load does: an empty control under "Preview".
        m_wndImage->ClearImage();
        m_wndCaption->UpdateCaption(PreviewDecode::Caption());
    }
    Q_EMIT PreviewShown(image.path);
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
