/*
 * Passes what one attempt shows to the shared board under its unit's index, and keeps in the row
 * what the final table needs. The row's text is assigned by the box or refusal that ends the
 * attempt, and a connection's cause is appended to it afterwards. Other attempts may be waiting on
 * the arbiter, so this view also reports when its unit will not ask.
 */
#include "DepotUnitView.h"

#include "ConsoleView.h"
#include "ConsoleWords.h"
#include "PayloadPlan.h"
#include "PrintableText.h"

void CDepotUnitView::SetStatusText(const std::string& text)
{
    // Only steps past the version check set a status text: this unit will not ask.
    m_arbiter.Passed(m_unit);
    m_board.Status(m_unit, StatusLines(text));
}

void CDepotUnitView::ShowProgress(uint32_t step, uint32_t written, uint32_t total)
{
    m_board.Progress(m_unit, PayloadStepName(step), written, total);
}

void CDepotUnitView::ShowConnectionProblem(uint32_t /*linkError*/, const std::string& reason)
{
    if (reason.empty())
    {
        return;
    }
    // Appended, so the box's text must already be in the row: a later Show would replace the cause
    // along with it.
    m_row.text += " (" + reason + ")";
    m_board.Message(m_unit, "Cause: " + reason);
}

void CDepotUnitView::ShowIdentified(uint32_t machineType, uint32_t version, bool bootCode)
{
    m_row.machineType = machineType;
    m_row.versionBefore = version;
    m_row.bootCode = bootCode;
    m_board.Identified(m_unit, RowTypeText(m_row));
}

void CDepotUnitView::ShowNote(const std::string& text)
{
    m_board.Message(m_unit, "Note: " + OneLine(text));
}

bool CDepotUnitView::GoOnWithLowBattery(const std::string& warning)
{
    m_board.Message(m_unit, OneLine(LowBatteryAnswer(warning, m_ignorePower)));
    if (!m_ignorePower)
    {
        // Only the warning's first line goes into the row; without a line break, find gives npos
        // and substr keeps the whole text.
        m_row.text = OneLine(warning.substr(0, warning.find('\n'))) + " (refused)";
    }
    return m_ignorePower;
}

BoxResult CDepotUnitView::Show(const std::string& caption, const std::string& text,
                               BoxIcon /*icon*/, BoxButtons buttons)
{
    m_board.Message(m_unit, caption + ": " + WithoutOkButtonLines(text));
    if (buttons != BoxButtons::YesNo)
    {
        // A box without Yes and No is no downgrade question, so attempts blocked in Ask need not
        // wait for this unit.
        m_arbiter.Passed(m_unit);
        m_row.text = OneLine(WithoutOkButtonLines(text));
        return BoxResult::Ok;
    }
    // Blocks this attempt until the run's single answer is known.
    const bool yes = m_arbiter.Ask(m_unit, text);
    m_board.Message(m_unit, std::string(yes ? "Answered Yes" : "Answered No") + m_answerNote);
    if (!yes)
    {
        m_row.text =
            "Downgrade declined (answered No). " +
            DeclinedDowngradeLine(m_row.machineType ? std::optional<uint32_t>(m_row.versionBefore)
                                                    : std::nullopt);
        m_board.Message(m_unit, m_row.text);
    }
    return yes ? BoxResult::Yes : BoxResult::No;
}
