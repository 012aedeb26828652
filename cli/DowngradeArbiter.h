// One downgrade answer for a run that updates several units at once. Each attempt that reaches
// the downgrade question asks here and waits; the question is put to the person once, naming
// every unit it concerns, as soon as every other attempt has shown whether it will ask (it has
// asked, got past the question's place, or ended). With --yes, or without a terminal, the
// answer is known from the start and nobody waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CDowngradeArbiter
{
public:
    // One unit's question: its path and the question's text.
    struct Question
    {
        std::string unit;
        std::string text;
    };
    // Puts the questions to the person; true for Yes.
    using AskPerson = std::function<bool(const std::vector<Question>& questions)>;

    // paths of the units in run order. answer, when given, answers every question at once;
    // otherwise ask is called once, on the thread of the last attempt to ask.
    CDowngradeArbiter(std::vector<std::string> paths, std::optional<bool> answer, AskPerson ask);

    // The answer for unit (index into paths), asked with text. Blocks until it is known.
    bool Ask(std::size_t unit, const std::string& text);

    // The unit will not ask: it got past the question's place or its attempt ended.
    void Passed(std::size_t unit);

private:
    enum class State
    {
        Unknown,
        Asking,
        Passed,
    };

    bool AllKnown() const;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_paths;
    std::vector<State> m_states;
    std::vector<std::string> m_texts;
    std::optional<bool> m_answer;
    bool m_asking = false;
    AskPerson m_ask;
};
