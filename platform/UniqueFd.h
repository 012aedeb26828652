// Owns one file descriptor and closes it when it goes, on every path. A lock taken with flock()
// on the descriptor goes with it.
#pragma once

#include <unistd.h>

class CUniqueFd
{
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }

    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other)
        {
            Reset(other.m_fd);
            other.m_fd = -1;
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }

    // Gives up the descriptor without closing it (for a close whose result matters).
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Closes the descriptor held so far and takes fd (-1 for none).
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};
