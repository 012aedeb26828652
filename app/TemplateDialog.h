// A dialog built from a dialog template: its controls made, placed by converting dialog units
// with the base units of the dialog's font, and chained in the template's tab order. Derived
// dialogs bind controls by id in DoDataExchange and set themselves up in OnInitDialog, which
// Create runs once the controls exist.
#pragma once

#include "DialogTemplate.h"
#include "DialogUnits.h"

#include <QDialog>
#include <QString>

class CTemplateDialog : public QDialog
{
public:
    // The property that carries a control's id.
    static constexpr char kControlId[] = "controlId";

    CTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent);

    // Makes the window's controls from the template and runs OnInitDialog; only the first call
    // does anything. The font the dialog has then decides the base units.
    void Create();

    // Create, then runs the dialog modally; returns how it ended.
    int DoModal();

    // The control with this id (the first one, for IDC_STATIC), or null.
    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;

    const DialogBaseUnits& BaseUnits() const { return m_baseUnits; }
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

protected:
    // Binds the controls that the dialog keeps by id; the base binds none.
    virtual void DoDataExchange() {}

    // Runs DoDataExchange; derived dialogs run this first and then set themselves up.
    virtual bool OnInitDialog();

    // Binds control id to member, which must be of the control's kind.
    template <class T> void DDX_Control(int id, T*& member)
    {
        member = dynamic_cast<T*>(GetDlgItem(id));
        Q_ASSERT(member != nullptr);
    }

private:
    QWidget* CreateControl(const DialogItem& item);

    const DialogTemplate& m_Template;
    DialogBaseUnits m_baseUnits{0, 0};
    bool m_bCreated = false;
};
