// The print module: Qt's print support behind IPrintModule, loaded on the first print.
#include "view/Printing.h"

#include <QDialog>
#include <QObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

// A Qt plugin that implements IPrintModule and offers two ways to print. Both build a
// high-resolution QPrinter and pass it to the caller's draw callback, together with a failure
// message that names either the PDF file or the printer. PrintOnDefault uses the system default
// printer and falls back to the first available one. When there is neither, it fails with a
// message. PrintWithDialog switches to PDF output at pdfName when no printer is installed and
// shows the dialog through the caller's exec callback. It draws only when the dialog is accepted,
// so the message reflects the output chosen there.
class CPrintModule : public QObject, public IPrintModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VEV_PRINT_MODULE_IID)
    Q_INTERFACES(IPrintModule)

  public:
    bool PrintOnDefault(const PrintDraw& draw, QString* error) override
    {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty()) info = QPrinterInfo::availablePrinters().first();
        if (info.isNull())
        {
            if (error) *error = QStringLiteral("No printer is installed.");
            return false;
        }
        QPrinter printer(info, QPrinter::HighResolution);
        return draw(&printer, Failure(printer));
    }

    bool PrintWithDialog(QWidget* parent, const QString& pdfName, const std::function<int(QDialog*)>& exec,
                         const PrintDraw& draw) override
    {
        QPrinter printer(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinters().isEmpty())
        {
            // No printer: the dialog offers a PDF file.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfName);
        }
        QPrintDialog dialog(&printer, parent);
        if (exec(&dialog) != QDialog::Accepted) return false;
        return draw(&printer, Failure(printer));
    }

  private:
    static QString Failure(const QPrinter& printer)
    {
        return printer.outputFormat() == QPrinter::PdfFormat
                   ? QStringLiteral("The PDF file '%1' could not be written.").arg(printer.outputFileName())
                   : QStringLiteral("The printer '%1' could not be started.").arg(printer.printerName());
    }
};

#include "CPrintModule.moc"
