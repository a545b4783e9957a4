// Decoding in sandboxed decoder processes: what a hostile decoder tries ends it, a crash or a
// hang fails the image with its reason while the program goes on, a stale decode kills its
// decoder, the decoder reads the descriptor it is given (never a name), the pixels arrive in
// shared memory without a copy, and the setting turns it all off.
#include "TestSupport.h"

#include "app/SettingsTable.h"
#include "imagecontrol/DecoderPool.h"
#include "imagecontrol/ImageFile.h"
#include "imagecontrol/ImageLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>
#include <unistd.h>

using DecodeWire::Ask;

class TestSandbox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // A photo-like JPEG: noise, so it takes a while to decode at full size.
    QString Noise(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y)
        {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) row[x] = random.generate() | 0xff000000u;
        }
        const QString path = Path(name);
        if (!image.save(path, "JPEG", 95)) return QString();
        return path;
    }

    static bool Gone(int pid)
    {
        // The zygote reaps its decoders at once; a moment for the signal to arrive.
        for (int i = 0; i < 200; ++i)
        {
            if (::kill(pid, 0) != 0) return true;
            QTest::qWait(5);
        }
        return false;
    }

  private slots:
    void initTestCase()
    {
        UsePrivateSettings();
        QVERIFY(m_dir.isValid());
        if (!CDecoderPool::Instance().Enabled()) QSKIP("The sandbox is switched off for this run.");
    }

    // A decoder taken over by a hostile file would open files, connect out or run programs:
    // each ends it, with the reason.
    void forbiddenCallsEndTheDecoder_data()
    {
        QTest::addColumn<int>("ask");
        QTest::newRow("open a file") << int(Ask::TestOpenFile);
        QTest::newRow("make a socket") << int(Ask::TestConnect);
        QTest::newRow("run a program") << int(Ask::TestExec);
    }
    void forbiddenCallsEndTheDecoder()
    {
        QFETCH(int, ask);
        if (CDecoderPool::Instance().MissingLayers().contains(QStringLiteral("system call filter")))
            QSKIP("The system call filter cannot be installed here.");
        CDecoderPool::CSession session;
        QCOMPARE(session.Test(Ask(ask)),
                 QStringLiteral("The image could not be decoded safely. The decoder was stopped for a system call its sandbox forbids."));
    }

    // A decoder that crashes fails its image with the reason; the next image decodes.
    void crashFailsTheImageAndDecodingGoesOn()
    {
        CDecoderPool::CSession session;
        QCOMPARE(session.Test(Ask::TestAbort), QStringLiteral("The image could not be decoded safely. The decoder crashed (SIGABRT)."));
        const QString photo = Noise(QStringLiteral("after-crash.jpg"), QSize(64, 48));
        const CImageLoader::Result r = CImageLoader::Instance().Load(photo, 1, 1, false);
        QVERIFY2(!r.image.isNull(), qPrintable(r.error));
        QCOMPARE(r.image.size(), QSize(64, 48));
        // Decoders that died while they waited for work are passed over.
        const QList<int> idle = CDecoderPool::Instance().DecoderPids();
        for (const int pid : idle) ::kill(pid, SIGKILL);
        for (const int pid : idle) QVERIFY(Gone(pid));
        const CImageLoader::Result again = CImageLoader::Instance().Load(Noise(QStringLiteral("after-idle.jpg"), QSize(40, 30)), 1, 1, false);
        QVERIFY2(!again.image.isNull(), qPrintable(again.error));
    }

    // A decoder past the time limit is killed and the image fails with the reason.
    void hangIsStoppedAtTheTimeLimit()
    {
        CDecoderPool& pool = CDecoderPool::Instance();
        const int was = pool.TimeLimit();
        pool.SetTimeLimit(300);
        CDecoderPool::CSession session;
        const QString error = session.Test(Ask::TestHang);
        pool.SetTimeLimit(was);
        QCOMPARE(error, QStringLiteral("The image could not be decoded safely. The decoder took longer than 0.3 seconds."));
    }

    // A decode made stale kills its decoder at once (also the way to stop a library that
    // cannot stop in the middle of a file).
    void staleDecodeKillsItsDecoder()
    {
        const QString photo = Noise(QStringLiteral("large.jpg"), QSize(4000, 3000));
        QVERIFY(!photo.isEmpty());
        CImageFile file;
        QVERIFY(file.Open(photo, nullptr));
        std::atomic<bool> cancel{false};
        CDecoderPool::CSession session;
        std::atomic<int> busy{-1};
        std::thread stale([&] {
            // Once the decoder is at work, the request goes stale.
            for (int i = 0; i < 400 && session.Pid() <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            busy = session.Pid();
            cancel = true;
        });
        QString error;
        const QImage image = session.Decode(file, 1, 1, QSize(), &cancel, &error);
        stale.join();
        QVERIFY(image.isNull());
        QCOMPARE(error, QStringLiteral("The decode was cancelled."));
        QVERIFY(!CDecoderPool::Instance().DecoderPids().contains(busy));
        QVERIFY(busy > 0);
        QVERIFY(Gone(busy));
    }

    // The decoder reads the very file the program opened: renamed, even removed, it decodes.
    void descriptorNotName()
    {
        const QString photo = Noise(QStringLiteral("renamed.jpg"), QSize(80, 60));
        CImageFile file;
        QVERIFY(file.Open(photo, nullptr));
        QVERIFY(QFile::rename(photo, Path(QStringLiteral("elsewhere.jpg"))));
        QVERIFY(QFile::remove(Path(QStringLiteral("elsewhere.jpg"))));
        QString error;
        const QImage image = CDecoderPool::DecodeFile(file, 1, 1, QSize(), &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(80, 60));
    }

    // A large image's pixels are the decoder's shared memory, mapped here without a copy; the
    // header and a reduced decode come from the decoder too.
    void pixelsArriveInSharedMemory()
    {
        const QString photo = Noise(QStringLiteral("shared.jpg"), QSize(2400, 1600));
        CImageFile file;
        QVERIFY(file.Open(photo, nullptr));
        const PixelDecode::ReaderHeader header = CDecoderPool::HeaderOf(file);
        QVERIFY2(header.readable, qPrintable(header.error));
        QCOMPARE(header.size, QSize(2400, 1600));
        QCOMPARE(header.format, QByteArray("jpeg"));
        QString error;
        const QImage full = CDecoderPool::DecodeFile(file, 1, 1, QSize(), &error);
        QVERIFY2(!full.isNull(), qPrintable(error));
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const quintptr at = quintptr(full.constBits());
        bool shared = false;
        for (const QByteArray& line : maps.readAll().split('\n'))
        {
            const QList<QByteArray> parts = line.split(' ');
            const QList<QByteArray> range = parts.value(0).split('-');
            if (range.size() != 2) continue;
            if (at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
                shared = line.contains("memfd:vevivedudi-pixels");
        }
        QVERIFY(shared);
        const QImage reduced = CDecoderPool::DecodeFile(file, 1, 4, QSize(), &error);
        QCOMPARE(reduced.size(), QSize(600, 400));
        // Both are the same picture.
        QCOMPARE(full.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(300, 200).value() / 32,
                 reduced.pixelColor(300, 200).value() / 32);
    }

    // "SandboxDecoders" 0 decodes in the program's own process: no decoder is started.
    void settingSwitchesItOff()
    {
        CDecoderPool& pool = CDecoderPool::Instance();
        {
            CSettingsKey key;
            QVERIFY(key.WriteDWORD(Settings::kSandboxDecoders, 0));
        }
        Settings::ApplyDecoderSettings();
        QVERIFY(!pool.Enabled());
        const int started = pool.StartedCount();
        const QString photo = Noise(QStringLiteral("inprocess.jpg"), QSize(32, 32));
        const CImageLoader::Result r = CImageLoader::Instance().Load(photo, 1, 1, false);
        QVERIFY2(!r.image.isNull(), qPrintable(r.error));
        QCOMPARE(pool.StartedCount(), started);
        {
            CSettingsKey key;
            QVERIFY(key.WriteDWORD(Settings::kSandboxDecoders, 1));
        }
        Settings::ApplyDecoderSettings();
        QVERIFY(pool.Enabled());
    }

    // The program ends without waiting for a decoder stuck in a decode.
    void exitDoesNotWaitForAStuckDecoder()
    {
        CDecoderPool& pool = CDecoderPool::Instance();
        pool.SetTimeLimit(60000);
        QString error;
        std::thread stuck([&] {
            CDecoderPool::CSession session;
            error = session.Test(Ask::TestHang);
        });
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        CImageLoader::Instance().Shutdown(); // as the program ends
        stuck.join();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(error.startsWith(QStringLiteral("The image could not be decoded safely.")));
    }
};

VEV_GUILESS_TEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
