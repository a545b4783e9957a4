/*
 * Measures how long the program takes to start with settings files of growing size. StartUpMs
 * launches the program five times against a settings folder, and ConfigWith writes each folder's
 * file. BenchSettingsStartup first times a file with no extra values as the baseline, then the
 * three larger files, and prints each result as a multiple of the baseline.
 */
#include "SettingsBench.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
QString Exe()
{
    const QString env = qEnvironmentVariable("VEVIVEDUDI_EXE");
    // With no override, the program is looked for beside this executable's directory, under
    // ../src.
    return env.isEmpty() ? QCoreApplication::applicationDirPath() + "/../src/vevivedudi" : env;
}

// A settings file of `values` values beside the program's own, or of about `bytes` bytes.
QString ConfigWith(const QString& work, const QString& name, int values, qint64 bytes = 0)
{
    const QString root = work + "/settings-" + name;
    QDir().mkpath(root + "/Quorvant");
    QFile f(root + "/Quorvant/VevivedUdi.conf");
    if (!f.open(QIODevice::WriteOnly)) return root;
    QByteArray text = "[Software\\Quorvant\\VevivedUdi\\Settings]\nlpanel=dword:00000140\nvi=dword:00000001\n";
    // The loop stops on a value count or on a byte size, whichever is set. With both zero, only
    // the three header lines are written. For 10,000 values, Extra sections open at i = 0, 1000,
    // …, 9000, so there are ten of them.
    for (int i = 0; (values && i < values) || (bytes && text.size() < bytes); ++i)
    {
        // Values of other sections too, as a store shared over years would hold.
        if (i % 1000 == 0) text += "[Software\\Quorvant\\VevivedUdi\\Extra" + QByteArray::number(i / 1000) + "]\n";
        text += "value" + QByteArray::number(i) + "=sz:/home/someone/Pictures/folder " + QByteArray::number(i) + "\n";
    }
    f.write(text);
    return root;
}

double StartUpMs(const QString& config, const QString& image, const QString& shot)
{
    std::vector<double> times;
    for (int round = 0; round < 5; ++round)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each launch reads its settings from `config`, not from the user's own.
        env.insert("VEVIVEDUDI_CONFIG_HOME", config);
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(Exe(), {"--screenshot", shot, image});
        p.waitForFinished(600000);
        // A run that fails or passes the 600 s wait is stored as -1, which sorts to the front.
        times.push_back(p.exitCode() == 0 ? Ms(t) : -1);
    }
    std::sort(times.begin(), times.end());
    // Of five sorted times, index 5/2 = 2 is the middle one.
    return times[times.size() / 2];
}
} // namespace

void BenchSettingsStartup(const QString& work)
{
    const QString image = work + "/settings-image.png";
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::darkBlue);
    small.save(image);
    const QString shot = work + "/settings-shot.png";
    const double empty = StartUpMs(ConfigWith(work, "empty", 0), image, shot);
    std::printf("start-up (--screenshot, median of 5) with an empty settings file: %.0f ms\n", empty);
    struct Case
    {
        const char* tag;
        QString config;
    } cases[] = {{"10,000 values", ConfigWith(work, "10k", 10000)},
                 {"30,000 values", ConfigWith(work, "30k", 30000)},
                 {"16 MiB of values", ConfigWith(work, "16mib", 0, qint64(16) << 20)}};
    for (const Case& c : cases)
    {
        const double ms = StartUpMs(c.config, image, shot);
        std::printf("  with %-18s %8.0f ms  %5.2fx the empty file's\n", c.tag, ms, ms / empty);
    }
}
