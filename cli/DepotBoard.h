// What a run over several units shows while it runs. On a terminal: one line per unit, redrawn
// in place a few times a second and fitted to the terminal's width: a mark that says at a
// glance where the unit stands ("waiting", "writing", "updated", "FAILED", and ", left" once it
// has been unplugged), its path (shortened to what tells the units apart when the width asks
// for it), and the payload being written with its bytes, or its latest text (a result cut with
// "…" after a whole word); under them one line that counts the units updated, failed, in
// progress and left. Otherwise: plain lines, each prefixed by the unit's path, for status
// texts, messages and each finished payload.
//
// Every call may come from any attempt's thread.
#pragma once

#include "PrintableText.h" // OneLine, which folds the texts a line shows

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class CDepotBoard
{
public:
    // paths of the units in run order. width is the terminal's width (lines are cut to it so
    // that redrawing in place keeps working).
    CDepotBoard(std::FILE* out, bool terminal, std::vector<std::string> paths, int width = 100);

    // A station's unit that has arrived: its line (the one it had, when it was here before) says
    // it is waiting. Returns the line's index.
    std::size_t AddUnit(const std::string& path);
    // A plain line about unit that the board in place does not show (its line keeps its text).
    void Note(std::size_t unit, const std::string& text);

    void Identified(std::size_t unit, const std::string& type);
    // A status text (the lines worth printing).
    void Status(std::size_t unit, const std::string& text);
    // A message: a box's caption and text, a cause, an answer.
    void Message(std::size_t unit, const std::string& text);
    void Progress(std::size_t unit, const char* what, uint32_t written, uint32_t total);
    // The attempt has ended (updated or not); text is what ended it.
    void Finished(std::size_t unit, bool updated, const std::string& text);
    // The unit has been unplugged: its line keeps its result and says that it left (a plain
    // line says "left").
    void Left(std::size_t unit);
    // The unit has not answered for seconds (2 and more), 0 once it has.
    void Silent(std::size_t unit, int seconds);

    // Every payload is read back once written (--verify): a line whose payload is all written
    // says it is being verified.
    void VerifiesWrites(bool verify) { m_verify = verify; }

    // Stops drawing while the terminal is used for a question; Resume draws the lines again
    // below it.
    void Pause();
    void Resume();

    // Draws what changed since the last drawing and was held back to keep redrawing to a few
    // times a second (on a terminal).
    void Refresh();

    // Draws the final state (on a terminal).
    void Close();

private:
    enum class Mark
    {
        Waiting,
        Writing,
        Updated,
        Failed,
    };
    struct Line
    {
        std::string path;
        std::string type = "-";
        std::string activity = "";
        Mark mark = Mark::Waiting;
        bool left = false;
        int silent = 0;
        // While a payload is being written: its name and bytes, put into words only when the
        // line is drawn, not at every chunk.
        bool writing = false;
        std::string what{};
        uint32_t written = 0;
        uint32_t total = 0;
    };

    void SetActivity(std::size_t unit, const std::string& text);
    // What line shows after its type: its activity, or the payload being written in words.
    std::string ActivityText(const Line& line) const;

    void PrintPlain(std::size_t unit, const std::string& text);
    // The terminal's width, asked again after a resize.
    void AskWidth();
    void Draw(bool force);
    // The lines as drawn on a terminal of m_width columns.
    std::vector<std::string> DrawnLines() const;

    std::mutex m_lock;
    std::FILE* m_out;
    bool m_terminal;
    int m_width;
    std::vector<Line> m_lines;
    bool m_drawn = false;
    std::vector<std::size_t> m_drawnColumns; // the columns of each line the last drawing has
    bool m_behind = false;                   // a change has not been drawn yet
    bool m_paused = false;
    bool m_verify = false;
    unsigned m_updated = 0; // attempts that ended, by how
    unsigned m_failed = 0;
    std::chrono::steady_clock::time_point m_lastDraw;
};
