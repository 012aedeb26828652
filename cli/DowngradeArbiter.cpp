/*
 * Gathers the downgrade questions of several threads and lets one thread ask for all. Ask blocks
 * until there is an answer or no unit is Unknown any more, so every unit must reach Ask or Passed,
 * or the waiting threads never wake.
 */
#include "DowngradeArbiter.h"

#include <algorithm>

CDowngradeArbiter::CDowngradeArbiter(std::vector<std::string> paths, std::optional<bool> answer,
                                     AskPerson ask)
    : m_paths(std::move(paths)), m_states(m_paths.size(), State::Unknown), m_texts(m_paths.size()),
      m_answer(answer), m_ask(std::move(ask))
{
}

bool CDowngradeArbiter::AllKnown() const
{
    return std::none_of(m_states.begin(), m_states.end(),
                        [](State state) { return state == State::Unknown; });
}

void CDowngradeArbiter::Passed(std::size_t unit)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // A unit that has asked stays Asking, so its question is not dropped from the list.
    if (unit < m_states.size() && m_states[unit] == State::Unknown)
    {
        m_states[unit] = State::Passed;
        m_changed.notify_all();
    }
}

bool CDowngradeArbiter::Ask(std::size_t unit, const std::string& text)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (unit < m_states.size())
    {
        m_states[unit] = State::Asking;
        m_texts[unit] = text;
        m_changed.notify_all();
    }
    // m_asking stops a second thread from asking while the first has released the lock: of three
    // waiting units, one asks and two sleep until m_answer is set.
    m_changed.wait(lock, [this] { return m_answer.has_value() || (!m_asking && AllKnown()); });
    if (m_answer)
    {
        return *m_answer;
    }
    // This thread asks; the others wait for the answer without holding the lock, so attempts
    // that passed the question go on writing while the person thinks.
    m_asking = true;
    std::vector<Question> questions;
    for (std::size_t i = 0; i < m_states.size(); ++i)
    {
        if (m_states[i] == State::Asking)
        {
            questions.push_back({m_paths[i], m_texts[i]});
        }
    }
    lock.unlock();
    const bool yes = m_ask ? m_ask(questions) : false;
    lock.lock();
    m_answer = yes;
    m_changed.notify_all();
    return yes;
}
