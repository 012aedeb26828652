/*
 * Puts the caller's version text into its label while the box initialises, so it must be set
 * before DoModal.
 */
#include "AboutDlg.h"

#include "ResourceIds.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(g_AboutBoxTemplate, parent) {}

void CAboutDlg::DoDataExchange()
{
    DDX_Control(IDC_STATIC1, m_stcVersion);
}

bool CAboutDlg::OnInitDialog()
{
    CTemplateDialog::OnInitDialog();
    m_stcVersion->setText(m_strVersionText);
    return true;
}
