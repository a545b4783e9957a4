// Fixtures shared by the tests: a private settings store and files in temporary folders,
// image files of every format and depth, and answers for message boxes.
#pragma once

#include "imagecontrol/DecoderPool.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// Points the settings store at a fresh temporary folder for the whole process.
QString UsePrivateSettings();

// Writes bytes to a file; returns its path.
QString WriteFile(const QString& path, const QByteArray& bytes);

// A test image with a gradient, in the given Qt format.
QImage TestImage(int w, int h, QImage::Format format);

// A BMP of any depth (1, 4, 8, 16, 24, 32), written by hand.
QByteArray MakeBmp(int w, int h, int bpp);
// Image bytes written by Qt's writer in a format ("png", "tiff", "jpeg", "ico").
QByteArray Encode(const QImage& image, const char* format, int quality = -1);
// A JPEG whose EXIF orientation is `orientation`.
QByteArray JpegWithOrientation(int w, int h, int orientation);
// The JPEG `jpeg` with an EXIF segment holding `orientation` put after its start marker.
QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation);
// A GIF with `frames` images, written with giflib; with a delay, an endless animation whose
// frames each last `delayCs` hundredths of a second.
QByteArray MultiFrameGif(int w, int h, int frames, int delayCs = 0);
// A placeable WMF header and an EMF header declaring a size.
QByteArray MakeWmf(int w, int h);
QByteArray MakeEmf(int w, int h);

// Answers every prompt with `answer` and records it; returns the number recorded so far.
void AnswerPrompts(int answer);
int PromptCount(const QString& kind = QStringLiteral("message"));
QString LastPromptText();
void ClearPrompts();

// A JPEG of noise: slow to decode for its size, the fixture for work still running.
QByteArray NoiseJpeg(int w, int h, quint32 seed);

// An uncompressed 8-bit grey TIFF with several pages, each a different shade.
QByteArray MultiPageTiff(int w, int h, int pages);

class CLumetraAppApp;
class CMainFrame;
class CLumetraAppView;

// The running program for widget tests: started without a file, every prompt answered OK.
struct AppFixture
{
    CLumetraAppApp* app = nullptr;
    CMainFrame* frame = nullptr;
    CLumetraAppView* view = nullptr;
    bool Start();
    // Opens a file as File Open does and lets the posted events arrive.
    bool Open(const QString& path);
};

// Base of the widget test cases: the running program and a temporary folder for their files.
class AppTestCase : public QObject
{
protected:
    QTemporaryDir m_dir;
    AppFixture m_fx;
    CLumetraAppApp*& m_app = m_fx.app;
    CMainFrame*& m_frame = m_fx.frame;
    CLumetraAppView*& m_view = m_fx.view;

    void Open(const QString& path) { QVERIFY(m_fx.Open(path)); }
    // A folder of that name in the test's temporary folder, made when missing.
    QString Folder(const QString& name)
    {
        const QString f = m_dir.path() + "/" + name;
        QDir().mkpath(f);
        return f;
    }
};

// Points HOME at a fresh temporary folder, so the tree's Desktop is the test's own.
void UsePrivateHome();

// main() of a widget test: a private home and settings store, the application, then the test.
#define VEV_APP_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        CDecoderPool::StartZygote();                                                                                   \
        UsePrivateHome();                                                                                              \
        UsePrivateSettings();                                                                                          \
        CLumetraAppApp app(argc, argv);                                                                                \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// QTEST_MAIN and QTEST_GUILESS_MAIN with the decoders' zygote forked first, as the program does.
#define VEV_TEST_MAIN(TestClass)                                                                                       \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        CDecoderPool::StartZygote();                                                                                   \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
#define VEV_GUILESS_TEST_MAIN(TestClass)                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        CDecoderPool::StartZygote();                                                                                   \
        QCoreApplication app(argc, argv);                                                                              \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
