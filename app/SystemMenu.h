// A dialog's window menu, offered as its context menu (right click, the Menu key, Shift+F10):
// the window commands every dialog has, then what the dialog appends. Choosing an entry passes
// its command id to the dialog.
#pragma once

#include <QMenu>

#include <cstdint>
#include <functional>

// Window commands handled by every dialog.
inline constexpr uint32_t SC_MOVE = 0xF010;
inline constexpr uint32_t SC_CLOSE = 0xF060;

class CSystemMenu
{
public:
    using CommandHandler = std::function<void(uint32_t id)>;

    // The menu starts with "&Move" and "&Close".
    CSystemMenu(QWidget* owner, CommandHandler onCommand);

    void AppendSeparator();
    void AppendMenu(uint32_t id, const QString& text);

    // Opens the menu at a point of the screen and returns when it closes.
    void PopUp(const QPoint& globalPos);

    QMenu& Menu() { return m_menu; }

private:
    QMenu m_menu;
    CommandHandler m_onCommand;
};

// The command id an entry of the menu carries.
uint32_t CommandIdOf(const QAction& action);
