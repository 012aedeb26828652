// The stop request of the console: a key press on standard input.
#include "StopRequest.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{

class CKeyPressStop : public IStopRequest
{
public:
    CKeyPressStop()
    {
        // Single-key mode, no echo, so one key ends the loop without Enter.
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_Saved) == 0)
        {
            termios raw = m_Saved;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            m_Restore = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }

    ~CKeyPressStop() override
    {
        if (m_Restore)
        {
            tcsetattr(STDIN_FILENO, TCSANOW, &m_Saved);
        }
    }

    CKeyPressStop(const CKeyPressStop&) = delete;
    CKeyPressStop& operator=(const CKeyPressStop&) = delete;

    bool StopRequested() override
    {
        if (m_Stopped)
        {
            return true;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) > 0)
        {
            char key = 0;
            // A byte, the end of input or an error on it: all end the loop, so what read says
            // changes nothing.
            if (read(STDIN_FILENO, &key, 1) <= 0)
            {
                key = 0;
            }
            m_Stopped = true;
        }
        return m_Stopped;
    }

private:
    termios m_Saved{};
    bool m_Restore = false;
    bool m_Stopped = false;
};

} // namespace

std::unique_ptr<IStopRequest> CreateKeyPressStop()
{
    return std::make_unique<CKeyPressStop>();
}
