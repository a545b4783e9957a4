// Printing goes through Qt's print support, which lives in a module of its own (vevprint.so in
// the modules' folder) loaded on the first print: a start maps none of it.
#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>

class QDialog;
class QPagedPaintDevice;
class QWidget;

// Draws the page on a printer's device (or a PDF file's); `failure` is the reason to give when
// the device cannot be started. True when the page was drawn.
using PrintDraw = std::function<bool(QPagedPaintDevice* device, const QString& failure)>;

class IPrintModule
{
  public:
    virtual ~IPrintModule() = default;
    // On the default printer, else the first one installed; false with the reason in *error
    // when none is installed.
    virtual bool PrintOnDefault(const PrintDraw& draw, QString* error) = 0;
    // The print dialog first, run by `exec`; with no printer installed it offers the PDF file
    // `pdfName`. False when the dialog was cancelled, else what the drawing returned.
    virtual bool PrintWithDialog(QWidget* parent, const QString& pdfName, const std::function<int(QDialog*)>& exec,
                                 const PrintDraw& draw) = 0;
};

#define VEV_PRINT_MODULE_IID "io.github.vevivedudi.PrintModule/1.0"
Q_DECLARE_INTERFACE(IPrintModule, VEV_PRINT_MODULE_IID)

namespace Printing
{
// The print module, loaded on first use (on the window's thread); null with the reason in
// *error when it cannot be loaded.
IPrintModule* Module(QString* error);
} // namespace Printing
