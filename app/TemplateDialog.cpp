/*
 * Builds Qt child widgets from the template's items and finds them again by id. The constructor
 * sets up only the window frame; Create does the rest in a fixed order: base units, dialog size,
 * controls, then OnInitDialog. Each control carries its id as a dynamic property, which GetDlgItem
 * searches for and the two text methods rely on, so before Create they find nothing.
 */
#include "TemplateDialog.h"

#include "DialogPictures.h"
#include "LogoPicture.h"
#include "ResourceIds.h"

#include <QLabel>
#include <QPushButton>
#include <QVariant>

// The template is kept by reference, so it must outlive the dialog. Create cannot be called from
// here: during construction its virtual calls would not reach a derived class's overrides.
CTemplateDialog::CTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_Template(dialogTemplate)
{
    // A caption with a close box and the window menu; no help button, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(m_Template.caption));
}

QRect CTemplateDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    return ::MapDialogRect(m_baseUnits, x, y, cx, cy);
}

void CTemplateDialog::Create()
{
    if (m_bCreated)
    {
        return;
    }
    // Set before the work, so that a call to Create from within OnInitDialog returns at once
    // instead of making the controls twice.
    m_bCreated = true;
    // The template names a font of another desktop; its own sans serif stands in for it.
    m_baseUnits = BaseUnitsOf(font());
    setFixedSize(MapDialogRect(0, 0, m_Template.cx, m_Template.cy).size());

    QWidget* previous = nullptr;
    for (const DialogItem& item : m_Template.items)
    {
        QWidget* control = CreateControl(item);
        if ((item.styles & kStyleTabStop) != 0)
        {
            // Links each tab stop to the one before it, passing over other items: for button A, a
            // label and button B, the single call is setTabOrder(A, B).
            if (previous != nullptr)
            {
                setTabOrder(previous, control);
            }
            previous = control;
        }
    }
    OnInitDialog();
}

int CTemplateDialog::DoModal()
{
    Create();
    return exec();
}

QWidget* CTemplateDialog::CreateControl(const DialogItem& item)
{
    QWidget* control = nullptr;
    const QString text = QString::fromUtf8(item.text);
    // A new ControlKind needs a case here, because the lines after the switch use control without
    // a null check.
    switch (item.kind)
    {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    {
        auto* button = new QPushButton(text, this);
        // With autoDefault, Enter presses the button that has the focus; the default button
        // answers when no such button has it.
        button->setAutoDefault(true);
        button->setDefault(item.kind == ControlKind::DefPushButton);
        if (item.id == IDOK)
        {
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
        }
        else if (item.id == IDCANCEL)
        {
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        }
        control = button;
        break;
    }
    case ControlKind::StaticText:
    {
        auto* label = new QLabel(text, this);
        // Shown as given: no markup, and an ampersand is itself.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(((item.styles & kStyleCenter) != 0 ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        if ((item.styles & (kStyleSunken | kStyleBorder)) != 0)
        {
            // Sunken wins when an item has both styles.
            label->setFrameStyle(
                QFrame::Panel |
                ((item.styles & kStyleSunken) != 0 ? QFrame::Sunken : QFrame::Plain));
            label->setLineWidth(1);
        }
        control = label;
        break;
    }
    case ControlKind::StaticBitmap:
        control = new CLogoPicture(LoadBitmap(item.resource), this);
        break;
    }
    control->setProperty(kControlId, item.id);
    control->setGeometry(MapDialogRect(item.x, item.y, item.cx, item.cy));
    // A button without the tab stop style still takes the focus on a click, but Tab skips it.
    if ((item.styles & kStyleTabStop) != 0)
    {
        control->setFocusPolicy(Qt::StrongFocus);
    }
    else if (item.kind != ControlKind::StaticBitmap && item.kind != ControlKind::StaticText)
    {
        control->setFocusPolicy(Qt::ClickFocus);
    }
    // A child hidden explicitly stays hidden when the dialog is shown.
    control->setVisible((item.styles & kStyleVisible) != 0);
    return control;
}

QWidget* CTemplateDialog::GetDlgItem(int id) const
{
    for (QObject* child : children())
    {
        // Only direct children are searched, and the isWidgetType test is what makes the
        // static_cast below valid.
        if (child->isWidgetType() && child->property(kControlId) == QVariant(id))
        {
            return static_cast<QWidget*>(child);
        }
    }
    return nullptr;
}

void CTemplateDialog::SetDlgItemText(int id, const QString& text)
{
    QWidget* control = GetDlgItem(id);
    // dynamic_cast of a null pointer gives null, so an unknown id changes nothing.
    if (auto* label = dynamic_cast<QLabel*>(control))
    {
        label->setText(text);
    }
    else if (auto* button = dynamic_cast<QPushButton*>(control))
    {
        button->setText(text);
    }
}

QString CTemplateDialog::GetDlgItemText(int id) const
{
    QWidget* control = GetDlgItem(id);
    if (auto* label = dynamic_cast<QLabel*>(control))
    {
        return label->text();
    }
    if (auto* button = dynamic_cast<QPushButton*>(control))
    {
        return button->text();
    }
    return {};
}

bool CTemplateDialog::OnInitDialog()
{
    DoDataExchange();
    return true;
}
