// The folder listing and the list control: rows, colours, depths, sorting, double click,
// selection, keys, and folders as they are found in the wild.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "foldertree/ShellText.h"
#include "frame/CMainFrame.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageWriter.h"
#include "platform/FileTypes.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "view/CCustomListCtrl.h"
#include "view/CFolderWatch.h"
#include "view/CLumetraAppView.h"
#include "view/FolderListing.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestListing : public AppTestCase
{
    Q_OBJECT
    QString m_mixed;

    // Returns the first row whose item name equals name, by a linear scan, or -1 when none does.
    int Row(const QString& name) const
    {
        for (int r = 0; r < m_view->ListControl()->GetItemCount(); ++r)
            if (m_view->ListControl()->GetItemData(r)->name == name) return r;
        return -1;
    }
    // Item names in their current display order, used to check sorting.
    QStringList Names() const
    {
        QStringList n;
        for (int r = 0; r < m_view->ListControl()->GetItemCount(); ++r) n << m_view->ListControl()->GetItemData(r)->name;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fx.Start());
        // A folder of mixed entries, filled once here and shared by most of the tests.
        m_mixed = m_dir.path() + "/mixed";
        QByteArray gif;
        // The GIF is written through the program's own encoder.
        EncodeImage(TestImage(1, 1, QImage::Format_RGB32), SaveGif, 0, &gif, nullptr);
        WriteFile(m_mixed + "/one.gif", gif);
        WriteFile(m_mixed + "/photo.JPG", Encode(TestImage(1024, 768, QImage::Format_RGB32), "jpeg"));
        WriteFile(m_mixed + "/small.jpg", Encode(TestImage(800, 600, QImage::Format_RGB32), "jpeg"));
        WriteFile(m_mixed + "/deep.png", Encode(TestImage(10, 10, QImage::Format_RGBA64), "png"));
        WriteFile(m_mixed + "/mono.bmp", MakeBmp(8, 8, 1));
        WriteFile(m_mixed + "/grey.tif", Encode(TestImage(7, 7, QImage::Format_Grayscale16), "tiff"));
        WriteFile(m_mixed + "/icon.ico", Encode(TestImage(16, 16, QImage::Format_ARGB32), "ico"));
        WriteFile(m_mixed + "/vector.wmf", MakeWmf(96, 48));
        WriteFile(m_mixed + "/vector.emf", MakeEmf(50, 40));
        WriteFile(m_mixed + "/cmyk.tif", MultiPageTiff(4, 4, 1)); // 8-bit grey
        WriteFile(m_mixed + "/notes.txt", QByteArray(3000, 'x'));
        // A hidden file, which the listing must include.
        WriteFile(m_mixed + "/.hidden", "h");
        QDir().mkpath(m_mixed + "/Sub folder");
        // A FIFO with a picture's extension. The listing must never open it, because reading it
        // would wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(m_mixed + "/pipe.jpg").constData(), 0600), 0);
        QFile::link(m_mixed + "/loop", m_mixed + "/loop"); // a link to itself
        // A link to a real JPEG, so its row reports the target's properties.
        QFile::link(m_mixed + "/small.jpg", m_mixed + "/link.jpg");
    }

    // Each row gives the entry name, the expected properties (width x height x bits), the row
    // colour ("window" means the list's base colour, used by rows without a colour of their own),
    // and a type name that is checked only when not empty.
    void rowsColoursAndDepths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("properties");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("type");
        QTest::newRow("gif 1x1") << "one.gif" << "1x1x8b" << "#e0ffff" << "GIF image";
        QTest::newRow("jpeg upper case") << "photo.JPG" << "1024x768x24b" << "#ffe4e1" << "JPEG image";
        QTest::newRow("png 64") << "deep.png" << "10x10x64b" << "#b0e0e6" << "PNG image";
        QTest::newRow("bmp 1") << "mono.bmp" << "8x8x1b" << "#e6e6fa" << "";
        QTest::newRow("tiff 16") << "grey.tif" << "7x7x16b" << "#eee8aa" << "TIFF image";
        QTest::newRow("icon") << "icon.ico" << "16x16x32b" << "#c8ffff" << "";
        QTest::newRow("wmf") << "vector.wmf" << "96x48x32b" << "#c0f0c0" << "";
        QTest::newRow("emf") << "vector.emf" << "50x40x32b" << "#d0c0c0" << "";
        QTest::newRow("text") << "notes.txt" << "" << "window" << "";
        QTest::newRow("hidden entries are listed") << ".hidden" << "" << "window" << "";
        QTest::newRow("folder") << "Sub folder" << "" << "window" << "Folder";
        QTest::newRow("fifo is never opened") << "pipe.jpg" << "" << "window" << "JPEG image";
        QTest::newRow("symlink followed once") << "link.jpg" << "800x600x24b" << "#ffe4e1" << "JPEG image";
        QTest::newRow("symlink loop") << "loop" << "" << "window" << "";
    }
    void rowsColoursAndDepths()
    {
        QFETCH(QString, name);
        QFETCH(QString, properties);
        QFETCH(QString, colour);
        QFETCH(QString, type);
        m_view->SetListFolder(m_mixed);
        m_view->ShowList(true);
        const int row = Row(name);
        QVERIFY2(row >= 0, qPrintable(name));
        const FileItemData* d = m_view->ListControl()->GetItemData(row);
        QCOMPARE(d->properties, properties);
        // An entry counts as an image exactly when it has properties.
        QCOMPARE(d->isImage, !properties.isEmpty());
        const QString window = m_view->ListControl()->palette().color(QPalette::Base).name();
        QCOMPARE(QColor(d->rowColour).name(), colour == "window" ? window : colour);
        if (!type.isEmpty()) QCOMPARE(d->typeName, type);
        // Column 2 must show the size as FormatFileSize formats it.
        QCOMPARE(m_view->ListControl()->GetItemText(row, 2), FormatFileSize(d->size, 1));
        QVERIFY(!m_view->ListControl()->GetItemText(row, 4).isEmpty());
    }

    void listingTwiceKeepsOneRecordPerRow()
    {
        m_view->SetListFolder(m_mixed);
        // 16 is the count of entries made in initTestCase: eleven written files plus .hidden, Sub
        // folder, pipe.jpg, loop and link.jpg, with "." and ".." excluded. Listing a second time
        // must not add to it.
        QCOMPARE(m_view->ListFolder(), 16);
        QCOMPARE(m_view->ListFolder(), 16);
        // Exactly one record per row.
        QCOMPARE(int(m_view->Records().size()), m_view->ListControl()->GetItemCount());
        QVERIFY(!Names().contains(".") && !Names().contains(".."));
        QVERIFY(m_view->IsListingComplete());
        m_view->SetListFolder(m_dir.path() + "/does-not-exist");
        // A folder that does not exist lists 0 entries and leaves the list empty.
        QCOMPARE(m_view->ListFolder(), 0);
        QCOMPARE(m_view->ListControl()->GetItemCount(), 0);
    }

    // Columns: 0 name, 1 properties, 2 size, 3 type, 4 modified. Clicking the same column again
    // reverses the order, and a third click restores it.
    void sortOrders_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name") << QList<int>{0} << QStringList{"A.png", "b.jpg", "c.txt", "d"};
        QTest::newRow("name twice") << QList<int>{0, 0} << QStringList{"d", "c.txt", "b.jpg", "A.png"};
        // Properties compare as text. Empty ones come first, then "1024x768x24b" (b.jpg) before
        // "800x600x24b" (A.png), because "1" sorts before "8".
        QTest::newRow("properties: text order, non-images first") << QList<int>{1} << QStringList{"c.txt", "d", "b.jpg", "A.png"};
        QTest::newRow("size") << QList<int>{2} << QStringList{"d", "c.txt", "b.jpg", "A.png"};
        QTest::newRow("size twice: largest first") << QList<int>{2, 2} << QStringList{"A.png", "b.jpg", "c.txt", "d"};
        QTest::newRow("size three times") << QList<int>{2, 2, 2} << QStringList{"d", "c.txt", "b.jpg", "A.png"};
        // The times set below make c.txt the oldest and b.jpg the newest. A newly clicked column
        // starts ascending, even after size.
        QTest::newRow("modified after size: oldest first") << QList<int>{2, 4} << QStringList{"c.txt", "A.png", "d", "b.jpg"};
        QTest::newRow("type") << QList<int>{3} << QStringList{"d", "b.jpg", "c.txt", "A.png"}; // Folder, JPEG, plain text, PNG
    }
    void sortOrders()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, expected);
        const QString f = m_dir.path() + "/sort";
        // Built once and reused by the later cases and tests.
        if (!QFileInfo::exists(f))
        {
            // 4 << 20 bytes (4 MiB) of padding make A.png the largest, whatever the encoders
            // produce.
            WriteFile(f + "/A.png", Encode(TestImage(800, 600, QImage::Format_RGB32), "png") + QByteArray(4 << 20, 0)); // largest
            WriteFile(f + "/b.jpg", Encode(TestImage(1024, 768, QImage::Format_RGB32), "jpeg"));
            WriteFile(f + "/c.txt", QByteArray(200, 'c'));
            QDir().mkpath(f + "/d");
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            // The offsets from now make c.txt 400 s old, A.png 300 s, d 200 s and b.jpg 100 s,
            // which gives the modified order checked above.
            const QList<QPair<QString, qint64>> times = {{"c.txt", now - 400}, {"A.png", now - 300}, {"d", now - 200}, {"b.jpg", now - 100}};
            for (const auto& [n, t] : times)
            {
                // Access and modification times are both set to t, with zero nanoseconds.
                timespec ts[2] = {{t, 0}, {t, 0}};
                ::utimensat(AT_FDCWD, QFile::encodeName(f + "/" + n).constData(), ts, 0);
            }
        }
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        // A column clicked last time starts this case from a clean state.
        m_view->OnListColumnClick(9);
        // The clicks are applied in order.
        for (int c : clicks) m_view->OnListColumnClick(c);
        QCOMPARE(Names(), expected);
    }

    void sortKeepsTheSelection()
    {
        m_view->SetListFolder(m_dir.path() + "/sort");
        m_view->ShowList(true);
        m_view->ListControl()->SelectRow(Row("b.jpg"));
        m_view->OnListColumnClick(2);
        m_view->OnListColumnClick(2);
        // Reversing the size order moves b.jpg to another row, and the selection must follow it
        // there.
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), Row("b.jpg"));
    }

    void selectionDescribesTheRow()
    {
        // Short names appear in the status text; the setting is restored to false after the
        // full-path check.
        m_view->m_bShowFullPath = false;
        m_view->SetListFolder(m_mixed);
        m_view->ShowList(true);
        m_view->ListControl()->SelectRow(Row("photo.JPG"));
        const FileItemData* d = m_view->ListControl()->GetItemData(Row("photo.JPG"));
        // For an image, the status reads name, size, properties and type separated by " | ", and
        // selecting the row makes that image current.
        QCOMPARE(m_frame->StatusText(), QString("photo.JPG | %1 | 1024x768x24b | JPEG image").arg(FormatFileSize(d->size, 1)));
        QCOMPARE(m_view->CurrentImagePath(), m_mixed + "/photo.JPG");
        m_view->ListControl()->SelectRow(Row("notes.txt"));
        // A non-image row clears both the status and the current image.
        QCOMPARE(m_frame->StatusText(), QString());
        QVERIFY(m_view->CurrentImagePath().isEmpty());
        m_view->m_bShowFullPath = true;
        m_view->ListControl()->SelectRow(Row("one.gif"));
        QVERIFY(m_frame->StatusText().startsWith(m_mixed + "/one.gif | "));
        m_view->m_bShowFullPath = false;
    }

    void doubleClicks()
    {
        m_view->SetListFolder(m_mixed);
        m_view->ShowList(true);
        m_view->ListControl()->clearSelection();
        ClearPrompts();
        // With nothing selected, a double click raises no prompt and the list stays.
        m_view->OnListDblClk(); // nothing selected: nothing happens
        QVERIFY(m_view->IsListVisible());
        QCOMPARE(CPrompts::Recorded().size(), 0);

        m_view->ListControl()->SelectRow(Row("Sub folder"));
        m_view->OnListDblClk(); // opened by the desktop, the list stays
        // Double clicking a folder raises exactly one shell-open prompt.
        QCOMPARE(PromptCount("shell-open"), 1);
        QVERIFY(m_view->IsListVisible());

        // A file is listed, then removed before the double click. The user is told, and its row is
        // dropped, leaving one row fewer.
        const QString gone = WriteFile(m_mixed + "/gone.png", "x");
        m_view->ListFolder();
        const int rows = m_view->ListControl()->GetItemCount();
        QFile::remove(gone);
        m_view->ListControl()->SelectRow(Row("gone.png"));
        m_view->OnListDblClk();
        QCOMPARE(LastPromptText(), QString("The file does not exists."));
        QCOMPARE(m_view->ListControl()->GetItemCount(), rows - 1);

        m_view->ListControl()->SelectRow(Row("small.jpg"));
        m_view->OnListDblClk();
        QVERIFY(!m_view->IsListVisible());
        QCOMPARE(m_view->CurrentImagePath(), m_mixed + "/small.jpg");
        // The list hides and the image decodes at its real width of 800.
        QCOMPARE(m_view->ImageControl()->GetImageWidth(), short(800));
    }

    void backFromAnImageSelectsItsRow()
    {
        m_view->SetListFolder(m_mixed);
        m_view->ShowList(true);
        m_view->ListControl()->SelectRow(Row("small.jpg"));
        m_view->OnListDblClk();
        // Moves to another image, so the check below can tell the shown image from the one double
        // clicked.
        m_view->OnNextImage();
        const QString shown = m_view->CurrentImagePath();
        QVERIFY(shown != m_mixed + "/small.jpg");
        m_view->ShowList(true);
        // Going back to the list selects the row of the image now shown.
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), Row(QFileInfo(shown).fileName()));
        QCOMPARE(m_view->CurrentImagePath(), shown);

        // A row made current without being selected (as taking the focus does) changes nothing.
        m_view->SetListFolder(m_dir.path() + "/sort");
        m_view->ShowList(true);
        QCOMPARE(m_view->ListControl()->GetSelectedRow(), -1);
        const QString status = m_frame->StatusText();
        // NoUpdate moves the current index without selecting, so neither the current image nor the
        // status may change.
        m_view->ListControl()->selectionModel()->setCurrentIndex(m_view->ListControl()->Model()->index(0, 0),
                                                                 QItemSelectionModel::NoUpdate);
        QCOMPARE(m_view->CurrentImagePath(), shown);
        QCOMPARE(m_frame->StatusText(), status);
    }

    void keysGoToTheList()
    {
        m_view->SetListFolder(m_mixed);
        m_view->ShowList(true);
        m_view->ListControl()->setFocus();
        m_view->ListControl()->SelectRow(0);
        const int position = m_view->NavigationPosition();
        // PageDown sent to the focused list moves its current row, not the image navigation
        // position.
        QTest::keyClick(m_view->ListControl(), Qt::Key_PageDown);
        QVERIFY(m_view->ListControl()->currentIndex().row() > 0);
        QCOMPARE(m_view->NavigationPosition(), position); // not the next image
        QVERIFY(m_view->IsListVisible());
    }

    void namesThatAreNotText()
    {
        const QString f = m_dir.path() + "/bytes";
        QDir().mkpath(f);
        // A name holding a byte that is not valid UTF-8, created through open on its raw bytes.
        const QByteArray raw = QFile::encodeName(f) + "/caf\xe9.png";
        // QTemporaryDir removes files by their text names and cannot reach this one.
        const auto removeRaw = qScopeGuard([raw] { ::unlink(raw.constData()); });
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        const QByteArray png = Encode(TestImage(5, 5, QImage::Format_RGB32), "png");
        QVERIFY(::write(fd, png.constData(), size_t(png.size())) == png.size());
        ::close(fd);
        // A second file whose name reads the same once decoded to text, so the two names differ
        // only in their bytes.
        WriteFile(f + QString::fromUtf8("/caf\uFFFD.png"), "an unrelated file");
        m_view->SetListFolder(f);
        m_view->ShowList(true);
        QCOMPARE(m_view->ListControl()->GetItemCount(), 2);
        int odd = -1;
        // NameRoundTrips is false only for the raw-byte file, which picks it out whatever the
        // listing order.
        for (int r = 0; r < 2; ++r)
            if (!m_view->ListControl()->GetItemData(r)->NameRoundTrips()) odd = r;
        QVERIFY(odd >= 0);
        QCOMPARE(m_view->ListControl()->GetItemData(odd)->properties, QString("5x5x24b")); // probed by its own bytes
        // Selected and opened by its own bytes, never as the file whose name reads the same.
        m_view->ListControl()->SelectRow(odd);
        QCOMPARE(NativeName::FromText(m_view->CurrentImagePath()), raw);
        m_view->OnListDblClk();
        QVERIFY(!m_view->IsListVisible());
        // The decoded image is five pixels wide, as written.
        QCOMPARE(m_view->ImageControl()->ImageWidth(), 5);
        QCOMPARE(NativeName::FromText(m_view->CurrentImagePath()), raw);
        // The status shows the name as text, with the replacement character.
        QVERIFY(m_frame->StatusText().contains(QString::fromUtf8("caf\uFFFD.png")));
        m_view->ShowList(true);
    }

    void hugeFilesHave64BitSizes()
    {
        const QString big = m_dir.path() + "/big/huge.bin";
        WriteFile(big, "");
        // The file is sparse: the size is set without writing data. 5 GiB is above the 32-bit
        // range, since 4 GiB is 2^32 bytes.
        QVERIFY(::truncate(QFile::encodeName(big).constData(), 5LL * 1024 * 1024 * 1024) == 0); // sparse
        FileItemList items;
        QVERIFY(Listing::ReadFolder(m_dir.path() + "/big", 0xFFFFFFFF, "%Y", &items));
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0]->size, quint64(5) * 1024 * 1024 * 1024);
        // 5 × 1024³ bytes divided by 1024² gives 5120, shown in MB.
        QCOMPARE(items[0]->sizeText, QString("5120 MB"));
    }

    void typeLookupsFromTwoThreads()
    {
        // The listing's workers look types up while others add to the cache (which then grows).
        QStringList names;
        // 400 distinct unknown extensions force the cache to grow while the lookups run.
        for (int i = 0; i < 400; ++i) names << QStringLiteral("file.x%1y").arg(i);
        names << "a.jpg" << "b.PNG" << "noextension";
        std::vector<FileTypeInfo> first(size_t(names.size())), second(size_t(names.size()));
        const auto lookUp = [&names](std::vector<FileTypeInfo>* out) {
            for (int i = 0; i < names.size(); ++i) (*out)[size_t(i)] = CFileTypes::Lookup(names[i], false);
        };
        // Two threads look up the same names at once; each writes only into its own vector.
        std::thread a(lookUp, &first), b(lookUp, &second);
        a.join();
        b.join();
        for (size_t i = 0; i < first.size(); ++i)
        {
            QCOMPARE(first[i].typeName, second[i].typeName);
            QCOMPARE(first[i].iconName, second[i].iconName);
        }
        // Index size - 3 is "a.jpg", which must share its type with any other JPEG name.
        QCOMPARE(first[size_t(names.size()) - 3].typeName, CFileTypes::Lookup("c.jpeg", false).typeName);
        // A name without an extension gets the type "File".
        QCOMPARE(first.back().typeName, QString("File"));
    }

    void listFaceOfTheCommandLine()
    {
        QProcess p;
        // The --list face prints the folder's entries and exits, with no window.
        p.start(QString::fromLocal8Bit(qgetenv("VEVIVEDUDI_EXE")), {"--list", m_dir.path() + "/sort"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Four lines, one for each entry of the sort folder.
        QCOMPARE(lines.size(), 4);
        // Lines come in name order with six tab-separated fields, the colour last. The folder d
        // has empty properties, hence the two tabs after its name.
        QVERIFY(lines[0].startsWith("A.png\t800x600x24b\t"));
        QVERIFY(lines[0].endsWith("\t#b0e0e6"));
        QCOMPARE(lines[0].split('\t').size(), 6);
        QVERIFY(lines[3].startsWith("d\t\t"));
    }

    void folderThatKeepsChangingIsStillReported()
    {
        // Changes come faster than the settle time for as long as the test lets them: the
        // folder is reported anyway once the longest delay has passed.
        const QString f = Folder("busy");
        CFolderWatch watch(nullptr, 200, 600);
        watch.AddFolder(f);
        QSignalSpy spy(&watch, &CFolderWatch::FolderChanged);
        QElapsedTimer t;
        t.start();
        // Writes every 40 ms, faster than the settle time, until the first report arrives or 10 s
        // pass.
        for (int i = 0; spy.isEmpty() && t.elapsed() < 10000; ++i)
        {
            WriteFile(f + "/busy.txt", QByteArray::number(i));
            QTest::qWait(40);
        }
        // Exactly one report, and it names the busy folder.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), f);
    }
};

VEV_APP_TEST_MAIN(TestListing)
#include "tst_listing.moc"
