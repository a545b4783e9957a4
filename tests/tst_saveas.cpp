// Save As: the name and format rules, the size and JPEG dialogs, the save dialog, the command
// in both faces and the headless conversion.
#include "TestSupport.h"

#include "app/CLumetraAppApp.h"
#include "app/SettingsTable.h"
#include "dialogs/CDlgImageOptions.h"
#include "dialogs/CDlgJpegOptions.h"
#include "dialogs/CImageImportDlg.h"
#include "dialogs/CUpDownSpin.h"
#include "foldertree/CFolderTreeView.h"
#include "frame/CLeftView.h"
#include "frame/CMainFrame.h"
#include "frame/CommandIds.h"
#include "imagecontrol/CVevivedUdi.h"
#include "imagecontrol/ImageLoader.h"
#include "imagecontrol/ImageWriter.h"
#include "platform/MessageBox.h"
#include "platform/NativeName.h"
#include "preview/CPreviewFormEx.h"
#include "view/CCustomListCtrl.h"
#include "view/CLumetraAppView.h"
#include "view/ImageSaving.h"
#include "view/SaveAsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include "WithoutDacOverride.h"
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace
{
// Reads a whole file for comparison; a file that cannot be opened yields the marker text
// "<missing>" instead of an error, so a comparison fails with a readable value.
QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A file named by its bytes (Qt's own file functions cannot name every one).
QByteArray ContentsOf(const QByteArray& native)
{
    // Opens by the raw bytes of the name rather than through QFile, so names that are not valid
    // text still reach the right file; a failed open gives the same "<missing>" marker as
    // Contents.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    QByteArray out;
    char buffer[65536];
    // Reads until read returns 0 at end of file or a negative value on error; either way the loop
    // stops and whatever was read so far is returned.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(fd);
    return out;
}

// Runs the program through a shell, so arguments can carry bytes that are not UTF-8 (written
// as printf escapes in `script`; "$0" is the program, "$1".. the further arguments).
QProcess* RunShell(const QString& folder, const QString& script, const QStringList& args = {})
{
    // The caller owns the returned process and must delete it; the tests wrap it in a
    // std::unique_ptr.
    auto* p = new QProcess;
    p->setWorkingDirectory(folder);
    // The executable path comes from the VEVIVEDUDI_EXE environment variable and lands in "$0" of
    // the script, with `args` following as "$1" and on.
    p->start("/bin/sh", QStringList{"-c", script, qEnvironmentVariable("VEVIVEDUDI_EXE")} + args);
    // Waits at most 60 seconds; the process is returned even if it has not finished, and the
    // caller reads its exit code.
    p->waitForFinished(60000);
    return p;
}

// Sets the stored JPEG quality to a known state before and after a test: a value writes it, and
// std::nullopt deletes the setting so the dialog sees no stored default at all.
void StoreQuality(std::optional<DWORD> value)
{
    // The key is opened only to write; deletion goes through CRegHive with the settings path and
    // value name.
    CSettingsKey key;
    if (value) key.WriteDWORD(Settings::kJpegQuality, *value);
    else CRegHive::DeleteValue(QString::fromLatin1(Settings::kSettingsKey), QString::fromLatin1(Settings::kJpegQuality));
}
} // namespace

// Save As tests run against the application fixture, whose view, frame, temporary folder and
// prompt recorder (m_view, m_frame, m_dir, m_fx) every test shares; prompts are answered by a
// scripted answerer instead of a person.
class TestSaveAs : public AppTestCase
{
    Q_OBJECT

    QString Image(const QString& name, QRgb colour, int w, int h)
    {
        // A single-colour RGB32 image, encoded as PNG and written into the test folder; the
        // returned path is what WriteFile gives back.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return WriteFile(m_dir.path() + "/" + name, Encode(image, "png"));
    }

    // Answers the save dialog with `fill` (which picks the name and choices) and OK; every
    // message box with the next of `answers` (OK when none is left).
    void Script(std::function<void(CImageImportDlg*)> fill, QList<int> answers = {})
    {
        // The answers live behind a shared pointer because the answerer lambda is stored by copy;
        // takeFirst must change one shared queue, not a copy per call.
        auto queue = std::make_shared<QList<int>>(std::move(answers));
        CLumetraAppView* view = m_view;
        // Each prompt the application raises is recorded and passed here; the return value is
        // taken as the user's answer.
        CPrompts::SetAnswerer([queue, fill, view](const PromptRecord& r) {
            if (r.kind == "dialog" && r.text == "save-as")
            {
                auto* dialog = view->findChild<CImageImportDlg*>();
                // If the dialog widget cannot be found under the view, the save is cancelled
                // rather than letting the test dereference null.
                if (!dialog) return int(IDCANCEL);
                fill(dialog);
                return int(QDialog::Accepted);
            }
            // Message boxes consume the queued answers in order; once the queue is empty, every
            // further message gets IDOK.
            if (r.kind == "message" && !queue->isEmpty()) return queue->takeFirst();
            return int(IDOK);
        });
    }

    // Sets what the user would choose in the save dialog: the file, the JPEG quality (-1 leaves no
    // quality chosen) and, only when `size` is valid, a resize to that size; an invalid size
    // leaves the resize flag untouched.
    static void Choose(CImageImportDlg* d, const QString& path, int quality = -1, QSize size = QSize())
    {
        d->selectFile(path);
        d->m_nJpegQuality = quality;
        if (size.isValid())
        {
            d->m_bResize = true;
            d->m_nWidth = size.width();
            d->m_nHeight = size.height();
        }
    }

    // The other side after each change of one side of the size dialog.
    static QList<int> Edit(CDlgImageOptions& dialog, bool width, const QStringList& changes)
    {
        // `width` picks which spin box is edited; the other one is watched for the value the
        // dialog derives.
        CUpDownSpin* edited = width ? dialog.m_spinWidth : dialog.m_spinHeight;
        CUpDownSpin* other = width ? dialog.m_spinHeight : dialog.m_spinWidth;
        QList<int> seen;
        // Focus plus selectAll makes the first typed key replace the whole current number instead
        // of being appended to it.
        edited->setFocus();
        edited->selectAll();
        for (const QString& change : changes)
        {
            // A leading '+' marks keys typed one by one, so each key is a separate change; for
            // example "+1", "+5" gives two changes, with the text 1 then 15.
            if (change.startsWith(u'+')) QTest::keyClicks(edited, change.mid(1)); // typed keys
            else edited->Edit()->setText(change);                            // one change (a paste)
            // The other side is recorded after every change, which is what lets the table check
            // the rounding at each step.
            seen.append(other->GetPos());
        }
        return seen;
    }

private Q_SLOTS:
    // The fixture must start before any test uses the view or frame; a failed start fails the
    // whole run here.
    void initTestCase() { QVERIFY(m_fx.Start()); }
    void cleanup()
    {
        // Every test ends by restoring the default answer IDOK and clearing the recorded prompts,
        // so PromptCount and LastPromptText start fresh in the next test.
        AnswerPrompts(IDOK);
        ClearPrompts();
    }

    // ---- rules without widgets

    void copyName_data()
    {
        // Each row gives a file name and the name the save proposes for a copy.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("photo") << "photo.jpg" << "photo_Copy.jpg";
        // "_Copy" goes before the first period, not the last: "a.b.png" becomes "a_Copy.b.png".
        QTest::newRow("first period") << "a.b.png" << "a_Copy.b.png";
        // With no period at all the name is proposed unchanged.
        QTest::newRow("no period") << "README" << "README";
        // A leading period counts as the first period, so the suffix goes in front of it:
        // ".hidden.png" becomes "_Copy.hidden.png".
        QTest::newRow("leading period") << ".hidden.png" << "_Copy.hidden.png";
    }
    void copyName()
    {
        QFETCH(QString, name);
        QFETCH(QString, proposed);
        // CopyName works on the bare name only; the tests pass no folder.
        QCOMPARE(SaveAs::CopyName(name), proposed);
    }

    void formatTable_data()
    {
        // Maps a path to the save type number, 1 to 6, or -1 when the extension is not a known
        // one.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("type");
        QTest::newRow("bmp") << "/x/a.bmp" << 1;
        // Matching ignores case: ".JPG", ".Jpe" and ".TIFF" map like their lower-case forms.
        QTest::newRow("jpg") << "/x/a.JPG" << 2;
        QTest::newRow("jpeg") << "/x/a.jpeg" << 2;
        QTest::newRow("jpe") << "/x/a.Jpe" << 2;
        QTest::newRow("gif") << "/x/a.gif" << 3;
        QTest::newRow("png") << "/x/a.png" << 4;
        QTest::newRow("tif") << "/x/a.tif" << 5;
        QTest::newRow("tiff") << "/x/a.TIFF" << 5;
        QTest::newRow("pdf") << "/x/a.pdf" << 6;
        QTest::newRow("unknown") << "/x/a.xyz" << -1;
        // Only the last extension counts, so "a.png.txt" is the unknown "txt" and gives -1.
        QTest::newRow("double") << "/x/a.png.txt" << -1;
        // A period in a folder name is not an extension: "/x.d/a" has none and gives -1.
        QTest::newRow("none") << "/x.d/a" << -1;
    }
    void formatTable()
    {
        QFETCH(QString, path);
        QFETCH(int, type);
        // ExtensionOf extracts the extension and SaveTypeFor maps it; the test checks both
        // together.
        QCOMPARE(SaveAs::SaveTypeFor(SaveAs::ExtensionOf(path)), type);
    }

    // ---- the output size dialog

    void constrainTable_data()
    {
        // Each row gives the size the dialog opens with, which side is edited, whether proportions
        // are kept, the edits, the other side after each edit, and the final pair.
        QTest::addColumn<QSize>("start");
        QTest::addColumn<bool>("width");
        QTest::addColumn<bool>("constrain");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QList<int>>("other");
        QTest::addColumn<QSize>("end");
        // The other side follows the pair the dialog opened with, rounded to the nearest pixel,
        // however the number is typed.
        QTest::newRow("4000x3000 typed 1,5,0,0") << QSize(4000, 3000) << true << true << QStringList{"+1", "+5", "+0", "+0"}
                                                << QList<int>{1, 11, 113, 1125} << QSize(1500, 1125);
        // 640 x 480 with the width typed as 8, 80, 800 gives heights 8*480/640 = 6, then 60, then
        // 600.
        QTest::newRow("640x480 typed 8,0,0") << QSize(640, 480) << true << true << QStringList{"+8", "+0", "+0"}
                                            << QList<int>{6, 60, 600} << QSize(800, 600);
        // 1024 x 768: width 5 gives 3.75, rounded to 4; width 50 gives 37.5, rounded to 38; width
        // 500 gives 375.
        QTest::newRow("1024x768 typed 5,0,0") << QSize(1024, 768) << true << true << QStringList{"+5", "+0", "+0"}
                                              << QList<int>{4, 38, 375} << QSize(500, 375);
        // Pasting 500 in one change gives the same 375 as typing it key by key.
        QTest::newRow("1024x768 pasted 500") << QSize(1024, 768) << true << true << QStringList{"500"}
                                             << QList<int>{375} << QSize(500, 375);
        // 4 x 6 with the width set to 1 gives a height of 1.5, which rounds up to 2.
        QTest::newRow("4x6 to 1: 1.5 rounds up") << QSize(4, 6) << true << true << QStringList{"1"} << QList<int>{2}
                                                 << QSize(1, 2);
        // Editing the height drives the width: on 640 x 480, height 2 gives 2.67, rounded to 3; 24
        // gives 32; 240 gives 320.
        QTest::newRow("height typed 2,4,0") << QSize(640, 480) << false << true << QStringList{"+2", "+4", "+0"}
                                            << QList<int>{3, 32, 320} << QSize(320, 240);
        // Clearing the width shows 1 on the other side and leaves 1 x 1 as the final pair.
        QTest::newRow("cleared shows 1") << QSize(640, 480) << true << true << QStringList{""} << QList<int>{1}
                                         << QSize(1, 1);
        // The ratio stays that of 4000 x 3000 throughout: width 10 gives 7.5, rounded to 8; going
        // back to 4000 gives 3000 again, not 4000*8/10.
        QTest::newRow("there and back") << QSize(4000, 3000) << true << true << QStringList{"10", "4000"}
                                        << QList<int>{8, 3000} << QSize(4000, 3000);
        // With proportions off, the height stays 480 at each step while the width becomes 800.
        QTest::newRow("constrain off") << QSize(640, 480) << true << false << QStringList{"+8", "+0", "+0"}
                                       << QList<int>{480, 480, 480} << QSize(800, 480);
        // No proportion to follow: the other side stays, at least 1.
        QTest::newRow("0x0 first use") << QSize(0, 0) << true << true << QStringList{"+5"} << QList<int>{1} << QSize(5, 1);
        // With a zero width there is no ratio, so the height of 7 is kept as it is.
        QTest::newRow("0 wide, 7 high") << QSize(0, 7) << true << true << QStringList{"+5"} << QList<int>{7} << QSize(5, 7);
        // 10 x 50000 with the width set to 100 would give 500000; the other side is capped at the
        // spin maximum of 99999.
        QTest::newRow("capped at 99999") << QSize(10, 50000) << true << true << QStringList{"100"} << QList<int>{99999}
                                         << QSize(100, 99999);
    }
    void constrainTable()
    {
        QFETCH(QSize, start);
        QFETCH(bool, width);
        QFETCH(bool, constrain);
        QFETCH(QStringList, changes);
        QFETCH(QList<int>, other);
        QFETCH(QSize, end);
        // A dialog built directly, not through the save dialog, with the opening size set on its
        // fields before it is shown.
        CDlgImageOptions dialog;
        dialog.m_nWidth = start.width();
        dialog.m_nHeight = start.height();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Control 1016 is the box that enables the size fields (sizeDialogStateAndRefusal checks
        // this); the spins stay disabled until it is clicked.
        auto* box = static_cast<QCheckBox*>(dialog.Control(1016));
        box->click();
        // Control 1019 is the keep-proportions box, checked by default, so clicking it turns the
        // constraint off.
        if (!constrain) static_cast<QCheckBox*>(dialog.Control(1019))->click();
        QCOMPARE(Edit(dialog, width, changes), other);
        QCOMPARE(QSize(dialog.m_spinWidth->GetPos(), dialog.m_spinHeight->GetPos()), end);
        // OK copies the spin values back into m_nWidth and m_nHeight and sets m_bSpecifySize,
        // which the next checks read.
        dialog.OnOK();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.m_bSpecifySize);
        QCOMPARE(QSize(dialog.m_nWidth, dialog.m_nHeight), end);
    }

    // The ratio used is the size at the moment the keep-proportions box is checked again, not the
    // size the dialog opened with.
    void constrainKeepsThePairItWasCheckedWith()
    {
        CDlgImageOptions dialog;
        dialog.m_nWidth = 4000;
        dialog.m_nHeight = 3000;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        static_cast<QCheckBox*>(dialog.Control(1016))->click();
        auto* constrain = static_cast<QCheckBox*>(dialog.Control(1019));
        // Unchecked while the size box is checked, one side changes alone.
        QVERIFY(constrain->isEnabled());
        constrain->click();
        QVERIFY(!constrain->isChecked());
        // With the constraint off, a height of 1000 leaves the width at 4000.
        QCOMPARE(Edit(dialog, false, {"1000"}), QList<int>{4000});
        // Checked again, the proportion is that of 4000 x 1000.
        constrain->click();
        // With the ratio 4000:1000, width 2 gives 0.5, which rounds up to 1; 20 gives 5; 200 gives
        // 50; 2000 gives 500.
        QCOMPARE(Edit(dialog, true, {"+2", "+0", "+0", "+0"}), (QList<int>{1, 5, 50, 500}));
        dialog.OnOK();
        QCOMPARE(QSize(dialog.m_nWidth, dialog.m_nHeight), QSize(2000, 500));
    }

    // The options dialog is reached from the save dialog's Options button, and the size chosen
    // there is applied to the written file.
    void savedFileHasTheDialogsSize()
    {
        // Through the save dialog's Options button, typed key by key, then saved as JPEG.
        Open(Image("sized.png", qRgb(90, 120, 30), 400, 300));
        const QString out = m_dir.path() + "/sized.jpg";
        // One answerer handles both nested dialogs: the save dialog calls OnOptions, which raises
        // the "image-options" prompt that is answered first.
        CPrompts::SetAnswerer([&](const PromptRecord& r) {
            if (r.kind == "dialog" && r.text == "image-options")
            {
                auto* options = m_view->findChild<CDlgImageOptions*>();
                if (!options) return int(IDCANCEL);
                // OnInitDialog is called by hand so the spins hold the image's 400 x 300 before
                // the size box is clicked and the width is typed.
                options->OnInitDialog();
                static_cast<QCheckBox*>(options->Control(1016))->click();
                Edit(*options, true, {"+1", "+5", "+0"});
                options->OnOK();
                return options->result();
            }
            if (r.kind == "dialog" && r.text == "save-as")
            {
                auto* d = m_view->findChild<CImageImportDlg*>();
                if (!d) return int(IDCANCEL);
                // The options are chosen before the file is selected; the order matches what a
                // user would do, and the choice is kept in the save dialog.
                d->OnOptions();
                d->selectFile(out);
                return int(QDialog::Accepted);
            }
            return int(IDOK);
        });
        m_view->OnSaveAs();
        QCOMPARE(LastPromptText(), QString(SaveAs::kSaved));
        // Width 150 on 400 x 300 gives a height of 112.5, which rounds up to 113.
        QCOMPARE(QImageReader(out).size(), QSize(150, 113)); // 112.5 rounds up
    }

    void sizeDialogStateAndRefusal()
    {
        // Opened with no size set, the dialog starts at 0 x 0, which is the "first use" case.
        CDlgImageOptions dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* constrain = static_cast<QCheckBox*>(dialog.Control(1019));
        // Keep-proportions starts checked but disabled, together with both spins, until the size
        // box is checked.
        QVERIFY(constrain->isChecked());
        QVERIFY(!constrain->isEnabled());
        QVERIFY(!dialog.m_spinWidth->isEnabled() && !dialog.m_spinHeight->isEnabled());
        // The spins accept 0 to 99999, and an empty size shows as "0" rather than a blank field.
        QCOMPARE(dialog.m_spinWidth->maximum(), 99999);
        QCOMPARE(dialog.m_spinWidth->minimum(), 0);
        QCOMPARE(dialog.m_spinWidth->Edit()->text(), QString("0"));
        static_cast<QCheckBox*>(dialog.Control(1016))->click();
        QVERIFY(constrain->isEnabled() && dialog.m_spinWidth->isEnabled() && dialog.m_spinHeight->isEnabled());
        // First use, 0 x 0, checked and OK at once: refused, the dialog stays open.
        dialog.OnOK();
        // OK with a zero size raises exactly one warning with an exclamation icon and does not
        // close the dialog; result() stays 0.
        QCOMPARE(PromptCount(), 1);
        QCOMPARE(LastPromptText(), QString("Invalid image height or width."));
        QCOMPARE(CPrompts::Recorded().last().type, unsigned(MB_ICONEXCLAMATION));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        // Focus returns to the width spin; QTRY_VERIFY waits because focus can move only after
        // events are processed.
        QTRY_VERIFY(dialog.m_spinWidth->hasFocus());
        // The box off: OK takes whatever is there and the caller ignores it.
        static_cast<QCheckBox*>(dialog.Control(1016))->click();
        // With the size box off, the zero size is accepted, and m_bSpecifySize being false tells
        // the caller to ignore it.
        dialog.OnOK();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.m_bSpecifySize);
    }

    void upDownSpeedsUpWhenHeld()
    {
        CUpDownSpin spin;
        spin.setRange(0, 99999);
        // SetAccel(0, 10) makes the acceleration apply after no delay, so the first step moves by
        // 10: 5 becomes 15.
        spin.SetAccel(0, 10); // held long enough at once
        spin.setValue(5);
        spin.stepBy(1);
        QCOMPARE(spin.value(), 15);
        // A mouse release ends the held press and resets the step size; without it the next step
        // would still use the fast rate.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&spin, &release);
        // A 60-second delay means a fresh press never reaches the fast rate, so the step is 1: 15
        // becomes 16.
        spin.SetAccel(60000, 10); // a fresh press steps by one
        spin.stepBy(1);
        QCOMPARE(spin.value(), 16);
    }

    // ---- the JPEG dialog

    void jpegStoredDefault_data()
    {
        // Each row gives the stored quality (-1 for none), the value shown in both the edit and
        // the slider, and whether the set-as-default box starts checked.
        QTest::addColumn<int>("stored"); // -1: none
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("checked");
        // With nothing stored, the dialog shows 80 and the default box is unchecked.
        QTest::newRow("none") << -1 << 80 << false;
        // Stored values are clamped into 1 to 100: 0 shows 1, 250 shows 100; any stored value,
        // even an out-of-range one, checks the box.
        QTest::newRow("0") << 0 << 1 << true;
        QTest::newRow("1") << 1 << 1 << true;
        QTest::newRow("55") << 55 << 55 << true;
        QTest::newRow("250") << 250 << 100 << true;
        // -5 passes through the DWORD cast before being stored, and the dialog still shows 1.
        QTest::newRow("negative") << -5 << 1 << true;
    }
    void jpegStoredDefault()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(bool, checked);
        StoreQuality(stored == -1 ? std::nullopt : std::optional<DWORD>(DWORD(stored)));
        CDlgJpegOptions dialog;
        dialog.show();
        QCOMPARE(dialog.m_spinQuality->Edit()->text(), QString::number(shown));
        QCOMPARE(dialog.m_sliderQuality->value(), shown);
        QCOMPARE(static_cast<QCheckBox*>(dialog.Control(1009))->isChecked(), checked);
        // m_nQuality stays -1 until OK; showing the dialog and then cancelling it both leave it at
        // -1, which the save reads as no quality chosen.
        QCOMPARE(dialog.m_nQuality, -1);
        dialog.reject();
        QCOMPARE(dialog.m_nQuality, -1);
        StoreQuality(std::nullopt);
    }

    void jpegControlsInStep()
    {
        StoreQuality(std::nullopt);
        CDlgJpegOptions dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSlider* slider = dialog.m_sliderQuality;
        // The slider runs to 100 with ticks and page steps of 10.
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->tickInterval(), 10);
        QCOMPARE(slider->pageStep(), 10);
        // Typing moves the slider at once.
        dialog.m_spinQuality->Edit()->selectAll();
        // Each typed key updates the slider at once, so "55" typed into a selected edit puts the
        // slider at 55.
        QTest::keyClicks(dialog.m_spinQuality->Edit(), "55");
        QCOMPARE(slider->value(), 55);
        // Dragged and released: the edit follows.
        slider->setValue(30);
        // Moving the slider does not change the edit until the mouse is released.
        QCOMPARE(dialog.m_spinQuality->value(), 55); // not yet
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &release);
        QCOMPARE(dialog.m_spinQuality->Edit()->text(), QString("30"));
        // Keys move the slider alone, and OK takes the edit's number.
        slider->setFocus();
        // Key presses move only the slider; the edit, which is what OK reads, keeps 30.
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_PageUp);
        QVERIFY(slider->value() > 30);
        QCOMPARE(dialog.m_spinQuality->Edit()->text(), QString("30"));
        // Released at 0: the spin keeps to 1..100, and edit and slider show 1.
        slider->setValue(0);
        QCoreApplication::sendEvent(slider, &release);
        QCOMPARE(dialog.m_spinQuality->Edit()->text(), QString("1"));
        QCOMPARE(slider->value(), 1);
        slider->setValue(30);
        QCoreApplication::sendEvent(slider, &release);
        // Set without a release, like a key move, so the edit keeps 30 and OK returns 30 rather
        // than 90.
        slider->setValue(90); // by keys: not carried over
        dialog.OnOK();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_nQuality, 30);
        CSettingsKey key;
        // With the default box unchecked, OK returns the quality but writes nothing to the
        // settings.
        QVERIFY(!key.ReadDWORD(Settings::kJpegQuality)); // box unchecked: nothing stored
    }

    void jpegSetAsDefault()
    {
        // Starts from no stored quality so the dialog's own default does not affect the stored
        // result.
        StoreQuality(std::nullopt);
        {
            CDlgJpegOptions dialog;
            dialog.show();
            dialog.m_spinQuality->Edit()->setText("42");
            // Control 1009 is the set-as-default box; checking it before OK stores the quality in
            // the settings.
            static_cast<QCheckBox*>(dialog.Control(1009))->setChecked(true);
            dialog.OnOK();
            QCOMPARE(dialog.m_nQuality, 42);
        }
        {
            // A block of its own, so a second `key` can be declared later in the test.
            CSettingsKey key;
            QCOMPARE(key.ReadDWORD(Settings::kJpegQuality).value_or(0), DWORD(42));
        }
        // Unchecked on the next OK: the earlier default stays, and shows checked again.
        CDlgJpegOptions again;
        again.show();
        // The stored 42 is shown by the next dialog, with the default box checked again.
        QCOMPARE(again.m_spinQuality->value(), 42);
        again.m_spinQuality->Edit()->setText("70");
        static_cast<QCheckBox*>(again.Control(1009))->setChecked(false);
        again.OnOK();
        QCOMPARE(again.m_nQuality, 70);
        CSettingsKey key;
        // OK with the box unchecked returns 70 for this save but leaves the stored 42 unchanged.
        QCOMPARE(key.ReadDWORD(Settings::kJpegQuality).value_or(0), DWORD(42));
        StoreQuality(std::nullopt);
    }

    // ---- the save dialog

    void saveDialogTypesAndButtons()
    {
        // The first argument selects the type that starts selected: "*.bmp" gives index 0, the BMP
        // entry.
        CImageImportDlg dialog("*.bmp", "photo_Copy.jpg", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
        dialog.setDirectory(m_dir.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Save As"));
        // The accept button reads "SaveAs", while the window title reads "Save As".
        QCOMPARE(dialog.labelText(QFileDialog::Accept), QString("SaveAs"));
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        // The type order is fixed: BMP, GIF, JPG, TIFF, PNG, PDF; a name typed without an
        // extension takes the selected type's extension (see saveAsFormats).
        QCOMPARE(dialog.nameFilters(), (QStringList{"BMP (*.bmp)", "GIF (*.gif)", "JPG (*.jpg)", "TIFF (*.tif)",
                                                   "PNG (*.png)", "PDF (*.pdf)"}));
        QCOMPARE(dialog.TypeIndex(), 0);
        QVERIFY(dialog.OptionsButton()->isVisible());
        // The quality button is shown only while the JPG type is selected; switching to PNG hides
        // it again.
        QVERIFY(!dialog.QualityButton()->isVisible());
        // Under the dialog's own controls.
        auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(combo);
        // The Options button sits below the type combo box; the check compares their positions
        // relative to the dialog.
        QVERIFY(dialog.OptionsButton()->mapTo(&dialog, QPoint(0, 0)).y() > combo->mapTo(&dialog, QPoint(0, 0)).y());
        dialog.selectNameFilter("JPG (*.jpg)");
        QVERIFY(dialog.QualityButton()->isVisible());
        dialog.selectNameFilter("PNG (*.png)");
        QVERIFY(!dialog.QualityButton()->isVisible());
        QTest::qWait(0);
        // Saves a picture of the dialog for viewing by hand; the save result is not checked.
        dialog.grab().save(QDir::tempPath() + "/vev-saveas-dialog.png");
    }

    void saveDialogKeepsChoices()
    {
        // The answerer captures `next` and `specify` by reference, so each OnOptions call below
        // sees the values set just before it.
        CImageImportDlg dialog("*.bmp", "a.png", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
        dialog.m_nWidth = 640;
        dialog.m_nHeight = 480;
        QList<QSize> shown;
        QSize next;
        bool specify = true;
        CPrompts::SetAnswerer([&](const PromptRecord& r) {
            if (r.text == "image-options")
            {
                auto* d = dialog.findChild<CDlgImageOptions*>();
                d->OnInitDialog();
                shown.append(QSize(d->m_spinWidth->GetPos(), d->m_spinHeight->GetPos()));
                // An invalid or zero width stands for Cancel; QSize() has a width of -1, so the
                // first and last calls are rejected.
                if (next.width() <= 0) return int(QDialog::Rejected);
                static_cast<QCheckBox*>(d->Control(1016))->setChecked(specify);
                // setChecked does not emit clicked, so OnSpecifySize is called by hand to apply
                // the box's state to the spins.
                d->OnSpecifySize();
                d->m_spinWidth->Edit()->setText(QString::number(next.width()));
                d->OnOK();
                return d->result();
            }
            if (r.text == "jpeg-options") return int(QDialog::Rejected);
            return int(IDOK);
        });
        dialog.OnOptions(); // cancelled
        // A cancelled options dialog leaves the resize choice off.
        QVERIFY(!dialog.m_bResize);
        next = QSize(320, 0);
        specify = false;
        dialog.OnOptions(); // OK with the box off
        // OK with the size box off keeps the resize off and the width at 640, even though 320 was
        // typed.
        QVERIFY(!dialog.m_bResize);
        QCOMPARE(dialog.m_nWidth, 640);
        specify = true;
        dialog.OnOptions(); // 320 wide, the height follows
        QVERIFY(dialog.m_bResize);
        // Width 320 on 640 x 480 gives a height of 240.
        QCOMPARE(QSize(dialog.m_nWidth, dialog.m_nHeight), QSize(320, 240));
        next = QSize();
        dialog.OnOptions(); // shows the size chosen last, and a Cancel keeps it
        // The options dialog always opens at the last accepted size: 640 x 480 three times, then
        // 320 x 240 after the accepted resize.
        QCOMPARE(shown, (QList<QSize>{{640, 480}, {640, 480}, {640, 480}, {320, 240}}));
        QVERIFY(dialog.m_bResize);
        dialog.OnImageQuality(); // cancelled
        // A cancelled quality dialog leaves -1, meaning no quality is chosen.
        QCOMPARE(dialog.m_nJpegQuality, -1);
    }

    void saveDialogAsksBeforeReplacing()
    {
        const QString existing = Image("there.png", qRgb(1, 2, 3), 4, 4);
        CImageImportDlg dialog("*.bmp", "x.png", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr);
        dialog.selectFile(existing);
        AnswerPrompts(IDNO);
        // accept() runs the overwrite check; answering No keeps the dialog open with result 0.
        dialog.accept();
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(LastPromptText(), QString("there.png already exists.\nDo you want to replace it?"));
        // The replace question uses Yes/No buttons with an exclamation icon and shows only the
        // file name, not the folder.
        QCOMPARE(CPrompts::Recorded().last().type, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
        AnswerPrompts(IDYES);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // After Yes, the chosen path and its extension, without the period, are what the caller
        // reads.
        QCOMPARE(dialog.GetPathName(), existing);
        QCOMPARE(dialog.GetFileExt(), QString("png"));
    }

    // Saves pictures of the size and JPEG dialogs into the temporary folder for viewing by hand;
    // the only check is that each save succeeds.
    void optionDialogScreenshots()
    {
        CDlgImageOptions size;
        size.m_nWidth = 1024;
        size.m_nHeight = 768;
        size.show();
        QVERIFY(QTest::qWaitForWindowExposed(&size));
        QVERIFY(size.grab().save(QDir::tempPath() + "/vev-size-dialog.png"));
        CDlgJpegOptions jpeg;
        jpeg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&jpeg));
        QVERIFY(jpeg.grab().save(QDir::tempPath() + "/vev-jpeg-dialog.png"));
    }

    // ---- the command

    void saveAsFormats_data()
    {
        QTest::addColumn<QString>("name");
        // An empty format means the save must write no file; an empty message means no prompt at
        // all.
        QTest::addColumn<QByteArray>("format"); // empty: nothing is written
        QTest::addColumn<QString>("message");   // empty: none
        const QString ok = SaveAs::kSaved;
        QTest::newRow("bmp") << "o.bmp" << QByteArray("bmp") << ok;
        QTest::newRow("jpg") << "o.jpg" << QByteArray("jpeg") << ok;
        QTest::newRow("jpeg") << "o.jpeg" << QByteArray("jpeg") << ok;
        QTest::newRow("JPE") << "o.JPE" << QByteArray("jpeg") << ok;
        QTest::newRow("gif") << "o.gif" << QByteArray("gif") << ok;
        QTest::newRow("png") << "o.png" << QByteArray("png") << ok;
        QTest::newRow("tif") << "o.tif" << QByteArray("tiff") << ok;
        QTest::newRow("tiff") << "o.tiff" << QByteArray("tiff") << ok;
        QTest::newRow("pdf") << "o.pdf" << QByteArray("pdf") << ok;
        // An unknown extension fails with kFailed and no file is written.
        QTest::newRow("unknown") << "o.xyz" << QByteArray() << QString(SaveAs::kFailed);
        // The chosen type's extension is added to a name typed without one.
        QTest::newRow("no extension") << "plain" << QByteArray("bmp") << ok;
        // A name ending in a period has an empty extension: nothing is written and no message is
        // shown.
        QTest::newRow("empty extension") << "plain." << QByteArray() << QString();
    }
    void saveAsFormats()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QString, message);
        const QString source = Image("photo.png", qRgb(30, 160, 90), 40, 30);
        Open(source);
        // The target is a subfolder so that only this row's file is looked at.
        QString out = m_dir.path() + "/fmt/" + name;
        QDir().mkpath(m_dir.path() + "/fmt");
        QString proposed;
        QSize size;
        // The dialog is inspected before the choice is made, to check the proposed copy name and
        // the image size it was given.
        Script([&](CImageImportDlg* d) {
            proposed = QFileInfo(d->GetPathName()).fileName();
            size = QSize(d->m_nWidth, d->m_nHeight);
            Choose(d, out);
        });
        m_view->OnSaveAs();
        // The proposed name adds "_Copy" to the opened file's name, and the offered size is the
        // image's own 40 x 30.
        QCOMPARE(proposed, QString("photo_Copy.png"));
        QCOMPARE(size, QSize(40, 30));
        if (message.isEmpty()) QCOMPARE(PromptCount(), 0);
        else
        {
            QCOMPARE(PromptCount(), 1);
            QCOMPARE(LastPromptText().section('\n', 0, 0), message);
            // A failure uses the MB_ICONHAND icon and a success MB_ICONINFORMATION, both under the
            // application's name; only the first line is compared, since a failure adds its reason
            // on later lines.
            QCOMPARE(CPrompts::Recorded().last().type, unsigned(format.isEmpty() ? MB_ICONHAND : MB_ICONINFORMATION));
            QCOMPARE(CPrompts::Recorded().last().caption, QCoreApplication::applicationName());
        }
        if (format.isEmpty())
        {
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        // A name without a period got the selected type's extension, BMP by default, so the file
        // to read is "plain.bmp".
        if (!name.contains('.')) out += ".bmp";
        if (format == "pdf")
        {
            // A PDF is checked only by its "%PDF-" header, since QImageReader cannot read it.
            QVERIFY(Contents(out).startsWith("%PDF-"));
            return;
        }
        QImageReader reader(out);
        QCOMPARE(reader.format(), format);
        const QImage saved = reader.read();
        QCOMPARE(saved.size(), QSize(40, 30));
        const QColor c = saved.pixelColor(20, 15);
        // A tolerance of 8 per channel allows for JPEG loss; the lossless formats meet it too.
        QVERIFY(qAbs(c.red() - 30) < 8 && qAbs(c.green() - 160) < 8 && qAbs(c.blue() - 90) < 8);
    }

    void sizedJpegQuality()
    {
        // A patterned test image is used rather than one colour, so the JPEG quality changes the
        // file size.
        QImage photo = TestImage(300, 200, QImage::Format_RGB32);
        Open(WriteFile(m_dir.path() + "/grad.png", Encode(photo, "png")));
        const QString low = m_dir.path() + "/low.jpg", high = m_dir.path() + "/high.jpg", plain = m_dir.path() + "/plain.jpg";
        // Both sized saves shrink 300 x 200 to 150 x 100 and differ only in quality, 10 and 95.
        Script([&](CImageImportDlg* d) { Choose(d, low, 10, QSize(150, 100)); });
        m_view->OnSaveAs();
        Script([&](CImageImportDlg* d) { Choose(d, high, 95, QSize(150, 100)); });
        m_view->OnSaveAs();
        Script([&](CImageImportDlg* d) { Choose(d, plain); }); // no quality chosen: the plain save
        m_view->OnSaveAs();
        QCOMPARE(QImageReader(low).size(), QSize(150, 100));
        QCOMPARE(QImageReader(high).size(), QSize(150, 100));
        // Without a size or quality chosen, the plain save keeps the full 300 x 200.
        QCOMPARE(QImageReader(plain).size(), QSize(300, 200));
        // The lower quality must give a strictly smaller file; on failure the message shows both
        // sizes.
        QVERIFY2(QFileInfo(low).size() < QFileInfo(high).size(),
                 qPrintable(QString("%1 vs %2").arg(QFileInfo(low).size()).arg(QFileInfo(high).size())));
    }

    void failedSaveKeepsOldFile()
    {
        Open(Image("keep.png", qRgb(200, 0, 0), 10, 10));
        const QString folder = m_dir.path() + "/locked";
        QDir().mkpath(folder);
        // A file already in the target folder, whose contents must survive the failed save.
        const QString old = WriteFile(folder + "/old.png", "old contents");
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        {
            // CWithoutDacOverride spans only the save, so the 0555 permissions take effect for it
            // and nowhere else.
            CWithoutDacOverride noOverride;
            Script([&](CImageImportDlg* d) { Choose(d, old); });
            m_view->OnSaveAs();
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QCOMPARE(LastPromptText().section('\n', 0, 0), QString(SaveAs::kFailed));
        QVERIFY(LastPromptText().contains('\n')); // with the reason
        QCOMPARE(Contents(old), QByteArray("old contents"));
        // Only the old file is listed, hidden entries included, so a failed save leaves no
        // temporary file behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"old.png"});
    }

    // A photo shown reduced is decoded at full size for saving by the worker, not by the
    // window: preparing the save decodes nothing, the worker's half writes every pixel.
    void fullDecodeForSavingRunsOnTheWorker()
    {
        const QString folder = m_dir.path() + "/fullsave";
        QDir().mkpath(folder);
        // A large JPEG that a 300 x 200 control shows reduced; the decoder has to be run again for
        // the full-size save.
        const QString photo = WriteFile(folder + "/big.jpg", Encode(TestImage(2400, 1600, QImage::Format_RGB32), "jpeg", 90));
        CVevivedUdi control;
        control.SetDecodeOnWorker(true);
        control.resize(300, 200);
        QVERIFY(control.LoadImage(photo));
        control.BestFit();
        control.RequestPixels();
        // After this the control holds only the reduced decode, so any full-size pixels must come
        // from a later decode.
        control.FinishDecoding(); // shown at 1/8
        // The loader's decode count before the save is prepared; it must still be the same after
        // PrepareSave.
        const int decodes = CImageLoader::Instance().DecodeCount();
        PreparedSave prepared;
        QString reason;
        QVERIFY2(PrepareSave(control, {folder + "/out.png", -1, false, 0, 0}, &prepared, &reason), qPrintable(reason));
        QCOMPARE(CImageLoader::Instance().DecodeCount(), decodes);
        bool written = false;
        // The write runs on its own thread, as the worker would run it; `written` and `reason` are
        // read only after wait returns.
        std::unique_ptr<QThread> worker(QThread::create([&] { written = WritePreparedSave(prepared, &reason); }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QVERIFY2(written, qPrintable(reason));
        // The output has the full 2400 x 1600 size, not the size shown on screen.
        QCOMPARE(QImageReader(folder + "/out.png").size(), QSize(2400, 1600));
    }

    void longSaveKeepsTheWindowPainting()
    {
        // The work runs beside the window: timers and paints go on, the progress shows after a
        // moment, and the command returns only when the work is done.
        std::atomic<bool> release{false};
        bool sawProgress = false;
        int paints = 0;
        QTimer ticker;
        // A 20 ms timer that repaints the status bar; the count of its ticks shows whether the
        // event loop kept running during the command.
        connect(&ticker, &QTimer::timeout, this, [&] {
            m_frame->statusBar()->repaint();
            ++paints;
        });
        ticker.start(20);
        // Fires 200 ms after the long-command delay, when the progress should be visible; it
        // records what it sees and then lets the work finish.
        QTimer::singleShot(CLumetraAppView::kLongCommandMs + 200, this, [&] {
            const auto* text = m_frame->statusBar()->findChild<QLabel*>("long-command-text");
            sawProgress = text && text->isVisible() && text->text() == "Saving big.png..." &&
                          m_frame->statusBar()->findChild<QProgressBar*>();
            release = true;
        });
        const bool done = m_view->RunLongCommand("Saving big.png...", [&release] {
            while (!release) QThread::msleep(2);
            return true;
        });
        QVERIFY(done);
        QVERIFY(sawProgress);
        // More than two ticks show that timers and paints went on while the command ran.
        QVERIFY(paints > 2);
        // Once the command returns, the progress widget is removed and the view no longer reports
        // a command running.
        QVERIFY(!m_frame->statusBar()->findChild<QWidget*>("long-command-progress"));
        QVERIFY(!m_view->IsLongCommandRunning());
    }

    void unwritableFolderIsFoundFirst()
    {
        Open(Image("first.png", qRgb(0, 90, 0), 30, 20));
        const QString folder = m_dir.path() + "/readonly";
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        {
            CWithoutDacOverride noOverride;
            Script([&](CImageImportDlg* d) { Choose(d, folder + "/out.png"); });
            m_view->OnSaveAs();
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // An unwritable folder is caught before writing starts; the message is kFailed, the system
        // text for EACCES and the folder, one per line.
        QCOMPARE(LastPromptText(), QString(SaveAs::kFailed) + "\n" + QString::fromLocal8Bit(strerror(EACCES)) + "\n" + folder);
        // No file, not even a temporary one, is left in the folder.
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void saveOntoShownFile()
    {
        const QString path = Image("self.png", qRgb(0, 0, 200), 40, 20);
        Open(path);
        // Rotating the 40 x 20 image right makes it 20 x 40 as shown; the save writes the shown
        // orientation over the open file.
        m_view->OnRotateRight();
        Script([&](CImageImportDlg* d) { Choose(d, path); });
        m_view->OnSaveAs();
        QCOMPARE(LastPromptText(), QString(SaveAs::kSaved));
        QCOMPARE(QImageReader(path).size(), QSize(20, 40)); // rotated as shown
        // The view shows what the file holds now, upright as saved.
        QCOMPARE(m_view->ImageControl()->ImageWidth(), 20);
        QCOMPARE(m_view->ImageControl()->ImageHeight(), 40);
        QCOMPARE(m_view->ImageControl()->ShownImage().size(), QSize(20, 40));
        QCOMPARE(m_view->ImageControl()->ShownImage().pixelColor(10, 20), QColor(0, 0, 200));
    }

    void listFaceSavesPreviewedImage()
    {
        const QString folder = m_dir.path() + "/list";
        QDir().mkpath(folder);
        const QString shown = WriteFile(folder + "/a.png", Encode([] { QImage i(30, 10, QImage::Format_RGB32); i.fill(qRgb(255, 0, 0)); return i; }(), "png"));
        const QString previewed = WriteFile(folder + "/b.png", Encode([] { QImage i(12, 18, QImage::Format_RGB32); i.fill(qRgb(0, 255, 0)); return i; }(), "png"));
        Open(shown);
        // Selecting the second file in the list previews it, which makes it the current image
        // while a.png is still the one opened.
        QVERIFY(m_view->SelectFileInList(previewed));
        QVERIFY(m_view->IsListVisible());
        QCOMPARE(m_view->CurrentImagePath(), previewed);
        const QString out = m_dir.path() + "/fromlist.png";
        QSize offered;
        Script([&](CImageImportDlg* d) {
            offered = QSize(d->m_nWidth, d->m_nHeight);
            Choose(d, out);
        });
        m_view->OnSaveAs();
        // The save offers and writes the previewed 12 x 18 green image, not the 30 x 10 red one
        // that was opened.
        QCOMPARE(offered, QSize(12, 18));
        const QImage saved(out);
        QCOMPARE(saved.size(), QSize(12, 18));
        QCOMPARE(saved.pixelColor(5, 5), QColor(0, 255, 0));
        // The list is hidden again so later tests start with the image face.
        m_view->ShowList(false);
    }

    void commandsRouteAndEnable()
    {
        Open(Image("route.png", qRgb(9, 9, 9), 8, 8));
        const QString posted = m_dir.path() + "/posted.bmp", direct = m_dir.path() + "/direct.bmp";
        QVERIFY(m_frame->RouteUpdate(ID_SAVE_AS).m_bEnabled);
        QVERIFY(m_frame->RouteUpdate(ID_FILE_SAVE).m_bEnabled);
        // With the folder tree as the active pane, ID_SAVE_AS is posted rather than run at once.
        m_frame->SetActivePane(m_frame->GetLeftView()->FolderTree()); // the frame posts it on
        Script([&](CImageImportDlg* d) { Choose(d, posted); });
        QVERIFY(m_frame->RouteCommand(ID_SAVE_AS));
        // Right after routing, the posted command has not run yet; QTRY_VERIFY lets the event loop
        // deliver it.
        QVERIFY(!QFileInfo::exists(posted)); // not yet: it was posted
        QTRY_VERIFY(QFileInfo::exists(posted));
        Script([&](CImageImportDlg* d) { Choose(d, direct); });
        // ID_FILE_SAVE runs at once, so its file exists as soon as RouteCommand returns.
        QVERIFY(m_frame->RouteCommand(ID_FILE_SAVE));
        QVERIFY(QFileInfo::exists(direct));
        // Nothing loaded: both disabled.
        const QString kept = m_view->CurrentImagePath();
        // An empty current path counts as nothing loaded and disables both commands; the path is
        // put back afterwards for later tests.
        m_view->SetCurrentImagePath(QString());
        QVERIFY(!m_frame->RouteUpdate(ID_SAVE_AS).m_bEnabled);
        QVERIFY(!m_frame->RouteUpdate(ID_FILE_SAVE).m_bEnabled);
        m_view->SetCurrentImagePath(kept);
    }

    void writesGoToTheNamesOwnBytes()
    {
        // A name that is not UTF-8 beside its look-alike (the byte shown as U+FFFD): the save,
        // from the window and headless, and the screenshot land on the name itself.
        const QString folder = Folder("bytes");
        const QByteArray base = QFile::encodeName(folder);
        const QString in = Image("bytes-in.png", qRgb(0, 160, 0), 16, 8);
        // The twins are written first, holding "the twin", so a save that goes to the look-alike
        // name would overwrite one and be caught.
        for (const char* twin : {"/clash-\xef\xbf\xbd.png", "/shot-\xef\xbf\xbd.png", "/window-\xef\xbf\xbd.png"})
            WriteFile(QFile::decodeName(base + twin), "the twin");
        Open(in);
        // NativeName::ToText turns the raw bytes into the text the dialog takes, and the save must
        // go back to exactly those bytes.
        Script([&](CImageImportDlg* d) { Choose(d, NativeName::ToText(base + "/window-\xff.png")); });
        m_view->OnSaveAs();
        QCOMPARE(LastPromptText(), QString(SaveAs::kSaved));

        // The headless save gets its output name from printf inside the shell, so the bytes never
        // pass through Qt's argument handling.
        std::unique_ptr<QProcess> save(RunShell(folder, R"sh(exec "$0" --save-as "$1" "$(printf 'clash-\377.png')")sh", {in}));
        QCOMPARE(save->exitCode(), 0);
        std::unique_ptr<QProcess> shot(RunShell(folder, R"sh(exec "$0" --screenshot "$(printf 'shot-\377.png')" "$1")sh", {in}));
        QVERIFY2(shot->exitCode() == 0, shot->readAllStandardError().constData());
        for (const char* name : {"/window-", "/clash-", "/shot-"})
        {
            // Every twin still holds its text, and each non-UTF-8 name holds a readable image.
            QCOMPARE(ContentsOf(base + name + "\xef\xbf\xbd.png"), QByteArray("the twin"));
            const QImage written = QImage::fromData(ContentsOf(base + name + "\xff.png"));
            QVERIFY2(!written.isNull(), name);
            // The screenshot is a picture of the window, not of the input, so its size is not
            // compared.
            if (QByteArray(name) != "/shot-") QCOMPARE(written.size(), QSize(16, 8));
        }
    }

    void destinationsThatAreNotPlainFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stderrHas");
        // A pipe and a folder are refused with exit code 1 and a message saying why.
        QTest::newRow("pipe") << "fifo" << 1 << "The destination is a device or a pipe, not a file.";
        QTest::newRow("folder") << "folder" << 1 << "The destination is a folder, not a file.";
        // A link is replaced by the saved file itself; what it named stays as it was.
        QTest::newRow("link to a file elsewhere") << "link" << 0 << QString(SaveAs::kSaved);
        QTest::newRow("dangling link") << "dangling" << 0 << QString(SaveAs::kSaved);
    }
    void destinationsThatAreNotPlainFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, stderrHas);
        const QString in = Image("special-in.png", qRgb(1, 2, 3), 12, 6);
        const QString here = Folder("special-" + kind), elsewhere = Folder("elsewhere-" + kind);
        const QString out = here + "/out.png", target = elsewhere + "/target.png";
        // Each row builds its destination: a FIFO, a folder, a link to an existing file, or a link
        // to a file that does not exist.
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
        else if (kind == "folder") QVERIFY(QDir().mkpath(out));
        else
        {
            if (kind == "link") WriteFile(target, "elsewhere");
            QVERIFY(QFile::link(target, out));
        }
        QProcess p;
        // The headless save, run directly with the paths as ordinary arguments.
        p.start(qEnvironmentVariable("VEVIVEDUDI_EXE"), {"--save-as", in, out});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), code);
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
        const QFileInfo info(out);
        if (kind == "fifo") QVERIFY(!info.isFile() && info.exists() && !info.isDir());
        else if (kind == "folder") QVERIFY(info.isDir());
        else
        {
            // For both link rows the link itself is replaced by a plain file with the image.
            QVERIFY(!info.isSymLink() && info.isFile());
            QCOMPARE(QImageReader(out).size(), QSize(12, 6));
            // The place a link pointed to is untouched: an existing target keeps its contents, and
            // a dangling link's target is never created.
            QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), kind == "link" ? QStringList{"target.png"} : QStringList{});
            if (kind == "link") QCOMPARE(Contents(target), QByteArray("elsewhere"));
        }
        // Only the destination remains in its folder, so no temporary file is left behind in any
        // row.
        QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out.png"});
    }

    void savesThatFailSayWhy_data()
    {
        // Words put before the program, for example a command that runs it under a limit.
        QTest::addColumn<QStringList>("prefix"); // before the program
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stderrHas");
        // A file-size limit: the write fails with its reason and the program goes on.
        QTest::newRow("file size limit") << QStringList{"prlimit", "--fsize=2000"} << "limited.bmp" << 1 << "File too large";
        // The longest name the system allows: the temporary name stays within it.
        QTest::newRow("255-byte name") << QStringList{} << QString(251, 'n') + ".png" << 0 << QString(SaveAs::kSaved);
    }
    void savesThatFailSayWhy()
    {
        QFETCH(QStringList, prefix);
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, stderrHas);
        const QString in = Image("why-in.png", qRgb(7, 7, 7), 60, 40);
        // The folder is named by the name's length, so each row writes into a folder of its own.
        const QString folder = Folder("why-" + QString::number(name.size()));
        const QString out = folder + "/" + name;
        QStringList command = prefix + QStringList{qEnvironmentVariable("VEVIVEDUDI_EXE"), "--save-as", in, out};
        QProcess p;
        // takeFirst moves the first word, prlimit or the program itself, out of the list; the rest
        // become its arguments.
        p.start(command.takeFirst(), command);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Normal exit shows that the size limit caused an error return, not a signal that killed
        // the process.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
        // A failure leaves the folder empty; a success leaves only the named file.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), code ? QStringList{} : QStringList{name});
    }

    // ---- headless

    void headlessSaveAs_data()
    {
        // "IN", "MISSING" and "OUT" prefixes are placeholders; "OUT" keeps the rest of its text,
        // so "OUT.jpeg" becomes the path <test folder>/headless.jpeg.
        QTest::addColumn<QStringList>("args"); // IN and OUT are replaced
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QSize>("size");
        // --size 20x10 sets both sides at once and --quality 50 sets the JPEG quality.
        QTest::newRow("sized jpeg") << QStringList{"IN", "OUT.jpeg", "--size", "20x10", "--quality", "50"} << 0
                                    << QString(SaveAs::kSaved) << QSize(20, 10);
        QTest::newRow("tiff") << QStringList{"IN", "OUT.tiff"} << 0 << QString(SaveAs::kSaved) << QSize(40, 30);
        // An unknown extension and a missing input both fail with exit code 1 and kFailed.
        QTest::newRow("unknown extension") << QStringList{"IN", "OUT.xyz"} << 1 << QString(SaveAs::kFailed) << QSize();
        QTest::newRow("missing input") << QStringList{"MISSING", "OUT.png"} << 1 << QString(SaveAs::kFailed) << QSize();
        // Invalid options fail with exit code 2: a zero side gives the size dialog's message, and
        // quality 101 names the 1 to 100 range.
        QTest::newRow("bad size") << QStringList{"IN", "OUT.png", "--size", "0x5"} << 2
                                  << QString("Invalid image height or width.") << QSize();
        QTest::newRow("bad quality") << QStringList{"IN", "OUT.jpg", "--quality", "101"} << 2 << QString("1 to 100")
                                     << QSize();
    }
    void headlessSaveAs()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, stderrHas);
        QFETCH(QSize, size);
        const QString in = Image("in.png", qRgb(10, 20, 30), 40, 30);
        QString out;
        for (QString& a : args)
        {
            if (a == "IN") a = in;
            else if (a == "MISSING") a = m_dir.path() + "/missing.png";
            else if (a.startsWith("OUT")) a = out = m_dir.path() + "/headless" + a.mid(3);
        }
        // Any output left by an earlier run is removed, so its existence afterwards reflects this
        // row alone.
        QFile::remove(out);
        QProcess p;
        p.start(qEnvironmentVariable("VEVIVEDUDI_EXE"), QStringList{"--save-as"} + args);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), code);
        QVERIFY2(err.contains(stderrHas), qPrintable(err));
        // A file exists exactly when a size is expected, and then has that size.
        QCOMPARE(QFileInfo::exists(out), size.isValid());
        if (size.isValid()) QCOMPARE(QImageReader(out).size(), size);
    }
};

VEV_APP_TEST_MAIN(TestSaveAs)
#include "tst_saveas.moc"
