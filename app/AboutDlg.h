// The About box: the application title and the program's version, on template IDD_ABOUTBOX.
#pragma once

#include "TemplateDialog.h"

#include <QLabel>
#include <QString>

class CAboutDlg final : public CTemplateDialog
{
public:
    // parent owns the box (the update dialog).
    explicit CAboutDlg(QWidget* parent);

    QLabel* m_stcVersion = nullptr; // IDC_STATIC1, the version line
    QString m_strVersionText;       // set before the box opens; shown as it is

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
};
