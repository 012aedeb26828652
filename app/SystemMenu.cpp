/*
 * Builds the window menu as a Qt popup whose entries pass their command number to one handler.
 */
#include "SystemMenu.h"

#include <QAction>

namespace
{

constexpr char kCommandId[] = "commandId";

} // namespace

CSystemMenu::CSystemMenu(QWidget* owner, CommandHandler onCommand)
    : m_menu(owner), m_onCommand(std::move(onCommand))
{
    AppendMenu(SC_MOVE, QStringLiteral("&Move"));
    AppendMenu(SC_CLOSE, QStringLiteral("&Close"));
}

void CSystemMenu::AppendSeparator()
{
    m_menu.addSeparator();
}

void CSystemMenu::AppendMenu(uint32_t id, const QString& text)
{
    QAction* action = m_menu.addAction(text);
    // Kept on the action so that CommandIdOf can read it back.
    action->setProperty(kCommandId, id);
    // The lambda holds this, so the object must stay at its address.
    QObject::connect(action, &QAction::triggered, &m_menu, [this, id] { m_onCommand(id); });
}

void CSystemMenu::PopUp(const QPoint& globalPos)
{
    m_menu.exec(globalPos);
}

uint32_t CommandIdOf(const QAction& action)
{
    // An action without the property, such as a separator, gives 0.
    return action.property(kCommandId).toUInt();
}
