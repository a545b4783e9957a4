#pragma once

#include <QDialog>

// "About VevivedUdi": the program icon, its version line, a notice and the maker's address.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
