// What one attempt of a run over several units shows and asks: its status texts, progress and
// message boxes go to the shared board, its downgrade question to the run's one answer, and
// what it learns (identity, the text that ended it) into its row of the final table.
#pragma once

#include "DepotBoard.h"
#include "DepotTable.h"
#include "DowngradeArbiter.h"
#include "Interrupts.h"
#include "MessageBox.h"
#include "UpdateView.h"

#include <cstddef>
#include <string>

class CDepotUnitView final : public IUpdateView, public IMessageBox
{
public:
    // Everything is borrowed for the attempt. answerNote follows "Answered Yes" / "Answered No"
    // and says where the answer came from.
    CDepotUnitView(std::size_t unit, CDepotBoard& board, CDowngradeArbiter& arbiter, DepotRow& row,
                   std::string answerNote, bool ignorePower = false)
        : m_unit(unit), m_board(board), m_arbiter(arbiter), m_row(row),
          m_answerNote(std::move(answerNote)), m_ignorePower(ignorePower)
    {
    }

    void SetStatusText(const std::string& text) override;
    void ShowProgress(uint32_t step, uint32_t written, uint32_t total) override;
    void ShowConnectionProblem(uint32_t linkError, const std::string& reason) override;
    void ShowIdentified(uint32_t machineType, uint32_t version, bool bootCode) override;
    void ShowNote(const std::string& text) override;
    // Nobody is asked in a run over several units: yes with --ignore-power, else no.
    bool GoOnWithLowBattery(const std::string& warning) override;
    void EndDialog() override {}
    // A first interrupt stops every attempt of the run after its exchange in flight.
    bool CancelRequested() override { return InterruptRequested(); }

    BoxResult Show(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) override;

private:
    std::size_t m_unit;
    CDepotBoard& m_board;
    CDowngradeArbiter& m_arbiter;
    DepotRow& m_row;
    std::string m_answerNote;
    bool m_ignorePower;
};
