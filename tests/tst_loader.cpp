// The image loader: requests dropped while queued, while decoding and when their file changed,
// decodes reused instead of repeated, the memory budget, and the worker stopped and waited for.
#include "TestSupport.h"

#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageSource.h"
#include "imagecontrol/JpegDecode.h"

#include <QImageReader>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using State = CImageLoader::State;

class TestLoader : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QStringList m_big; // 12-megapixel JPEGs of noise: each takes a while to decode
    CImageLoader& m_loader = CImageLoader::Instance();

    QString Put(const QString& name, const QByteArray& bytes) { return WriteFile(m_dir.path() + "/" + name, bytes); }

    // Polls without sleeping: the states to catch last only as long as one decode.
    static bool WaitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done())
        {
            if (t.elapsed() > 60000) return false;
            QThread::yieldCurrentThread();
        }
        return true;
    }
    // Pixels asked of the worker: the ask returns at once with nothing, then they arrive; false
    // when the ask did not go to the worker or nothing came.
    static bool AskAndWait(CImageSource& source, QImage* got, QString* error, double scale = 1.0)
    {
        std::atomic<int> ready{0};
        bool pending = false;
        int den = 0;
        if (!source.ImageSoon(scale, &den, &pending, error, [&] { ++ready; }).isNull() || !pending) return false;
        if (!WaitUntil([&] { return ready.load() > 0; })) return false;
        *got = source.ImageSoon(scale, &den, &pending, error, {});
        return !pending;
    }
    bool WaitForState(const QString& path, State state)
    {
        return WaitUntil([&] { return m_loader.StateOf(path) == state; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (int i = 0; i < 3; ++i) m_big << Put(QStringLiteral("big%1.jpg").arg(i), NoiseJpeg(4000, 3000, quint32(i + 1)));
    }
    void init()
    {
        m_loader.Clear();
        QVERIFY(m_loader.WaitForIdle(60000));
        m_loader.SetBudget(CImageLoader::kDefaultBudget);
    }

    // Every format decodes on the loader's workers when its pixels are asked for soon: the ask
    // returns at once with nothing, and the pixels that arrive are the file's.
    void everyFormatDecodesOnTheWorker_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QImage image = TestImage(320, 240, QImage::Format_RGB32);
        QTest::newRow("jpeg") << "w.jpg" << Encode(image, "jpeg");
        QTest::newRow("png") << "w.png" << Encode(image, "png");
        QTest::newRow("bmp") << "w.bmp" << MakeBmp(320, 240, 24);
        QTest::newRow("tiff") << "w.tif" << Encode(image, "tiff");
        QTest::newRow("webp") << "w.webp" << Encode(image, "webp");
        QTest::newRow("gif") << "w.gif" << MultiFrameGif(320, 240, 1);
    }
    void everyFormatDecodesOnTheWorker()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = Put(name, bytes);
        QImageReader direct(path);
        const QImage expected = direct.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        CImageSource source;
        source.SetDecodeOnWorker(true);
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        QImage got;
        QVERIFY(AskAndWait(source, &got, &error));
        QVERIFY2(!got.isNull(), qPrintable(error));
        QCOMPARE(got.convertToFormat(QImage::Format_RGB32), expected);
        // Shown reduced, what cannot decode reduced is scaled down on the worker too: the window
        // gets the size it shows.
        if (name.endsWith(".jpg") || name.endsWith(".png")) return;
        CImageSource reduced;
        reduced.SetDecodeOnWorker(true);
        QVERIFY2(reduced.Open(path, 1, &error), qPrintable(error));
        QVERIFY(AskAndWait(reduced, &got, &error, 0.25));
        QCOMPARE(got.size(), QSize(80, 60));
        QCOMPARE(got.convertToFormat(QImage::Format_RGB32),
                 expected.scaled(80, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    // Another page is asked of the worker too, and it is that page that comes.
    void pagesDecodeOnTheWorker()
    {
        const QString path = Put("pages.gif", MultiFrameGif(40, 30, 3));
        CImageSource source;
        source.SetDecodeOnWorker(true);
        QString error;
        QVERIFY2(source.Open(path, 1, &error), qPrintable(error));
        QCOMPARE(source.PageCount(), 3);
        QVERIFY(source.SetPage(2, &error));
        QImage second;
        QVERIFY(AskAndWait(source, &second, &error));
        QVERIFY2(!second.isNull(), qPrintable(error));
        QImageReader direct(path);
        direct.read();
        QCOMPARE(second.convertToFormat(QImage::Format_RGB32), direct.read().convertToFormat(QImage::Format_RGB32));
    }

    // The face and the preview each keep their image on show: one never evicts the other's.
    void consumersKeepTheirOwnImage()
    {
        using C = CImageLoader::Consumer;
        QVERIFY(!m_loader.Load(m_big[0], 1, 8, true, nullptr, C::Face).image.isNull());
        QVERIFY(!m_loader.Load(m_big[1], 1, 8, true, nullptr, C::Preview).image.isNull());
        const int decodes = m_loader.DecodeCount();
        QVERIFY(!m_loader.Load(m_big[0], 1, 8, true, nullptr, C::Face).image.isNull());
        QVERIFY(!m_loader.Load(m_big[1], 1, 8, true, nullptr, C::Preview).image.isNull());
        // What one shows serves the other without a decode.
        QVERIFY(!m_loader.Load(m_big[1], 1, 8, true, nullptr, C::Face).image.isNull());
        QCOMPARE(m_loader.DecodeCount(), decodes);
    }

    // The worker decodes the very file the window opened: a file replaced under its name shows
    // the version opened, and one rewritten in place fails once, never decoded again and again.
    void theVersionOpenedIsTheOneDecoded()
    {
        QImage red(64, 48, QImage::Format_RGB32), green(64, 48, QImage::Format_RGB32);
        red.fill(Qt::red);
        green.fill(Qt::green);
        // Replaced: a new file renamed over the name.
        const QString replaced = Put("replaced.bmp", Encode(red, "bmp"));
        CImageSource a;
        a.SetDecodeOnWorker(true);
        QString error;
        QVERIFY(a.Open(replaced, 1, &error));
        const QString twin = Put("twin.bmp", Encode(green, "bmp"));
        QVERIFY(::rename(QFile::encodeName(twin).constData(), QFile::encodeName(replaced).constData()) == 0);
        QImage got;
        QVERIFY(AskAndWait(a, &got, &error));
        QCOMPARE(got.pixelColor(10, 10), QColor(Qt::red));

        // Rewritten in place, bigger and newer: one decode that fails, and no other.
        const QString rewritten = Put("rewritten.bmp", Encode(red, "bmp"));
        CImageSource b;
        b.SetDecodeOnWorker(true);
        QVERIFY(b.Open(rewritten, 1, &error));
        {
            QFile f(rewritten);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(Encode(QImage(red.scaled(80, 60)), "bmp"));
        }
        error.clear();
        QVERIFY(AskAndWait(b, &got, &error));
        QVERIFY(got.isNull());
        QCOMPARE(error, QStringLiteral("The file changed while it was being read."));
        const int decodes = m_loader.DecodeCount();
        QVERIFY(m_loader.WaitForIdle(10000));
        QThread::msleep(100);
        QVERIFY(!m_loader.IsAsking());
        QCOMPARE(m_loader.DecodeCount(), decodes);
    }

    // A JPEG decode that a newer ask made stale stops within a band of rows, not at the end of
    // the file: the rows decoded tell.
    void aStaleDecodeStopsAtOnce()
    {
        if (CDecoderPool::Instance().Enabled()) QSKIP("Decoders in their own processes are killed instead (tst_sandbox).");
        const qint64 before = JpegDecode::RowsDecoded();
        m_loader.Ask(m_big[0], 1, FileStamp(), 1, 0, {});
        QVERIFY(WaitUntil([&] { return JpegDecode::RowsDecoded() > before; }));
        m_loader.Ask(m_big[1], 1, FileStamp(), 8, 0, {}); // 375 rows
        QVERIFY(m_loader.WaitForIdle(60000));
        const qint64 rows = JpegDecode::RowsDecoded() - before;
        QVERIFY2(rows - 375 < 1000, qPrintable(QString::number(rows))); // of the first one's 3000
        QCOMPARE(m_loader.StateOf(m_big[0]), State::Failed); // not asked any more
    }

    void droppedWhileQueuedAndWhileDecoding()
    {
        // The first decodes on the one worker, the second waits behind it; stepping on replaces both.
        m_loader.Prefetch({m_big[0], m_big[1]}, QSize(4000, 3000), 0);
        QVERIFY(WaitForState(m_big[0], State::HeaderKnown));
        QCOMPARE(m_loader.StateOf(m_big[1]), State::Asked);
        m_loader.Prefetch({m_big[2]}, QSize(4000, 3000), 0);
        QCOMPARE(m_loader.Pending(), QStringList{m_big[2]});
        m_loader.Clear();
        QVERIFY(m_loader.Pending().isEmpty());
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.HeldBytes(), qint64(0));
    }

    void aDecodeInProgressIsAwaitedNotRepeated()
    {
        const int before = m_loader.DecodeCount();
        m_loader.Prefetch({m_big[0]}, QSize(4000, 3000), 0);
        QVERIFY(WaitForState(m_big[0], State::HeaderKnown));
        const CImageLoader::Result r = m_loader.Load(m_big[0], 1, 1);
        QCOMPARE(r.image.size(), QSize(4000, 3000));
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.DecodeCount(), before + 1);
        // Opened again, shown reduced or at full size: what is on show serves.
        QCOMPARE(m_loader.Load(m_big[0], 1, 4).image.size(), QSize(4000, 3000));
        QCOMPARE(m_loader.Load(m_big[0], 1, 1).denominator, 1);
        QCOMPARE(m_loader.DecodeCount(), before + 1);
    }

    // What is asked for showing decodes on the worker, a coarse version beside it, and both
    // are handed over without another decode; a neighbour being prepared is taken over.
    void askedImagesDecodeOnTheWorker()
    {
        FileStamp stamp;
        QVERIFY(StampOfFile(m_big[0], &stamp));
        std::atomic<int> readies{0};
        const int before = m_loader.DecodeCount();
        m_loader.Ask(m_big[0], 1, stamp, 1, 8, [&] { ++readies; });
        m_loader.Ask(m_big[0], 1, stamp, 1, 8, [&] { ++readies; }); // asked again: nothing more
        m_loader.Ask(m_big[0], 1, stamp, 2, 0, [&] { ++readies; }); // the sharper one will do
        QVERIFY(WaitUntil([&] { return readies == 2; }));
        QVERIFY(!m_loader.IsAsking());
        CImageLoader::Result r;
        QVERIFY(m_loader.TryLoad(m_big[0], 1, 8, stamp, &r));
        QCOMPARE(r.image.size(), QSize(500, 375));
        QVERIFY(m_loader.TryLoad(m_big[0], 1, 1, stamp, &r));
        QCOMPARE(r.image.size(), QSize(4000, 3000));
        QCOMPARE(m_loader.Load(m_big[0], 1, 1).image.size(), QSize(4000, 3000)); // on show now
        QCOMPARE(m_loader.DecodeCount(), before + 2);

        FileStamp next;
        QVERIFY(StampOfFile(m_big[1], &next));
        m_loader.Prefetch({m_big[1]}, QSize(4000, 3000), 0);
        QVERIFY(WaitForState(m_big[1], State::HeaderKnown));
        readies = 0;
        m_loader.Ask(m_big[1], 1, next, 1, 8, [&] { ++readies; });
        QVERIFY(m_loader.Pending().isEmpty()); // no longer a preparation
        QVERIFY(WaitUntil([&] { return readies == 1; }));
        QVERIFY(m_loader.TryLoad(m_big[1], 1, 1, next, &r));
        QCOMPARE(r.image.size(), QSize(4000, 3000));
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.DecodeCount(), before + 3);
    }

    // Preparing waits while an image asked for showing decodes; asking for another drops it.
    void askingComesBeforePreparing()
    {
        FileStamp stamp;
        QVERIFY(StampOfFile(m_big[0], &stamp));
        m_loader.Ask(m_big[0], 1, stamp, 1, 0, {});
        m_loader.Prefetch({m_big[1]}, QSize(4000, 3000), 0);
        QVERIFY(WaitForState(m_big[0], State::HeaderKnown));
        QCOMPARE(m_loader.StateOf(m_big[1]), State::Asked);
        QVERIFY(WaitUntil([&] { return !m_loader.IsAsking(); }));
        QVERIFY(WaitUntil([&] { return m_loader.StateOf(m_big[1]) != State::Asked; }));
        m_loader.Ask(m_big[2], 1, FileStamp(), 1, 0, {});
        QCOMPARE(m_loader.StateOf(m_big[0]), State::Failed); // dropped: nothing left of it
    }

    void anAskedImageThatFailsSaysWhy()
    {
        const QString path = Put("broken.jpg", QByteArray("\xff\xd8\xff\xe0 not a JPEG after all"));
        FileStamp stamp;
        QVERIFY(StampOfFile(path, &stamp));
        std::atomic<int> readies{0};
        m_loader.Ask(path, 1, stamp, 1, 0, [&] { ++readies; });
        QVERIFY(WaitUntil([&] { return readies == 1; }));
        CImageLoader::Result r;
        QVERIFY(m_loader.TryLoad(path, 1, 1, stamp, &r));
        QVERIFY(r.image.isNull());
        QVERIFY(!r.error.isEmpty());
    }

    void changedWhileDecodingIsDecodedAgain()
    {
        const QString path = Put("changing.jpg", NoiseJpeg(4000, 3000, 9));
        m_loader.Prefetch({path}, QSize(4000, 3000), 0);
        QVERIFY(WaitForState(path, State::HeaderKnown));
        WriteFile(path, Encode(TestImage(30, 20, QImage::Format_RGB32), "jpeg"));
        QCOMPARE(m_loader.Load(path, 1, 1).image.size(), QSize(30, 20));
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.Load(path, 1, 1).image.size(), QSize(30, 20));
    }

    void rewrittenWithTheSameSizeAndTime_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("in place (cp -p)") << true;
        QTest::newRow("renamed over (rsync -t)") << false;
    }
    void rewrittenWithTheSameSizeAndTime()
    {
        QFETCH(bool, inPlace);
        const auto bmp = [](QRgb colour) {
            QImage img(32, 32, QImage::Format_RGB32);
            img.fill(colour);
            return Encode(img, "bmp");
        };
        const QString path = Put(QStringLiteral("same%1.bmp").arg(inPlace), bmp(qRgb(255, 0, 0)));
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        m_loader.Prefetch({path}, QSize(100, 100), 0);
        QVERIFY(WaitForState(path, State::Full));
        const QString target = inPlace ? path : path + ".new";
        {
            QFile f(target);
            QVERIFY(f.open(inPlace ? QIODevice::ReadWrite : QIODevice::WriteOnly));
            QCOMPARE(f.write(bmp(qRgb(0, 0, 255))), qint64(before.st_size));
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
        if (!inPlace) QCOMPARE(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        const QImage shown = m_loader.Load(path, 1, 1).image;
        QCOMPARE(QColor(shown.pixel(5, 5)), QColor(0, 0, 255));
    }

    void budgetSkipsWhatDoesNotFitAndJpegAndPngArePreparedReduced()
    {
        QImage plain(3000, 3000, QImage::Format_RGB32);
        plain.fill(qRgb(10, 200, 10));
        const QString bmp = Put("large.bmp", Encode(plain, "bmp")); // 36 MB once decoded, never less
        m_loader.SetBudget(qint64(8) << 20);
        // At actual size it would hold all of its 36 MB: skipped, never decoded.
        int before = m_loader.DecodeCount();
        m_loader.Prefetch({bmp}, QSize(800, 600), 0);
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.StateOf(bmp), State::Failed);
        QCOMPARE(m_loader.DecodeCount(), before);
        // Fitted, it is prepared scaled down to the size it is shown at, as the window asks for it.
        m_loader.Clear();
        m_loader.Prefetch({bmp, m_big[1]}, QSize(800, 600), 1);
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.StateOf(bmp), State::Full);
        QCOMPARE(m_loader.StateOf(m_big[1]), State::Reduced);
        QCOMPARE(m_loader.DecodeCount(), before + 2);
        QVERIFY(m_loader.HeldBytes() > 0 && m_loader.HeldBytes() <= qint64(8) << 20);
        CImageLoader::Result scaled;
        FileStamp bmpStamp;
        QVERIFY(StampOfFile(bmp, &bmpStamp));
        QVERIFY(m_loader.TryLoad(bmp, 1, 1, bmpStamp, &scaled, CImageLoader::Consumer::Face, QSize(600, 600)));
        QCOMPARE(scaled.image.size(), QSize(600, 600));
        QCOMPARE(scaled.image.pixel(300, 300), qRgb(10, 200, 10));
        before = m_loader.DecodeCount();
        // Fitted into 800x600 the 4000x3000 photo shows at 20 %: a quarter-size decode serves it.
        const CImageLoader::Result r = m_loader.Load(m_big[1], 1, 4);
        QCOMPARE(r.denominator, 4);
        QCOMPARE(r.image.size(), QSize(1000, 750));
        QCOMPARE(m_loader.DecodeCount(), before);
        // A PNG is read row by row into the reduced size: it fits where its full pixels would not.
        const QString png = Put("large.png", Encode(plain, "png"));
        m_loader.Prefetch({png}, QSize(800, 600), 1);
        QVERIFY(m_loader.WaitForIdle(60000));
        QCOMPARE(m_loader.StateOf(png), State::Reduced);
        const CImageLoader::Result p = m_loader.Load(png, 1, 4);
        QCOMPARE(p.image.size(), QSize(750, 750));
        QCOMPARE(p.image.pixel(375, 375), qRgb(10, 200, 10));

        m_loader.SetBudget(0); // nothing is prepared
        m_loader.Prefetch({m_big[2]}, QSize(800, 600), 1);
        QVERIFY(m_loader.Pending().isEmpty());
    }

    // Last: nothing is prepared once the loader is shut down.
    void shutdownStopsTheWorkerAndWaits()
    {
        m_loader.Prefetch({m_big[0], m_big[1]}, QSize(4000, 3000), 0);
        QVERIFY(WaitForState(m_big[0], State::HeaderKnown));
        m_loader.Shutdown();
        QVERIFY(m_loader.WaitForIdle(0));
        QVERIFY(m_loader.Pending().isEmpty());
        m_loader.Prefetch({m_big[2]}, QSize(4000, 3000), 0);
        QVERIFY(m_loader.Pending().isEmpty());
        // Loading now still works in this process; the decoder processes are gone with the loader.
        const CImageLoader::Result r = m_loader.Load(m_big[2], 1, 8);
        if (CDecoderPool::Instance().Enabled())
            QCOMPARE(r.error, QStringLiteral("The image could not be decoded safely. No decoder process could be started."));
        else
            QCOMPARE(r.image.size(), QSize(500, 375));
    }
};

VEV_GUILESS_TEST_MAIN(TestLoader)
#include "tst_loader.moc"
