/*
 * Redraws the whole station table on the given screen, keeping nothing between calls. Headings and
 * two rows per port come first; port lines too long for their row continue in the free rows below,
 * and the part-way radios take what is left after them. Totals, message and key help have fixed
 * rows at the bottom. The text is broken by one shared word wrapper, and the position of a
 * continuation depends on wrapping the same line identically twice.
 */
#include "screens/station_table.h"

#include <algorithm>
#include <cstdio>

#include "platform/screen.h"
#include "screens/displays.h"

namespace {

constexpr int TITLE_ROW = 1;
constexpr int HEAD_ROW = 3;
constexpr int FIRST_PORT_ROW = 4;
constexpr int LINES_PER_PORT = 2;
// Last row of the area shared by ports, continued lines and part-way radios; the totals begin
// right below it, so text flowing further down would be overwritten by them.
constexpr int LAST_PART_WAY_ROW = 20;
constexpr int TOTALS_ROW = 21;
constexpr int MESSAGE_ROW = 23;
constexpr int LINES_OF_TOTALS = 2;
constexpr int LINES_OF_MESSAGE = 2;
constexpr int KEYS_ROW = 25;

// Columns (1-based) and widths of a port's first line.
struct Column {
    int at;
    int width;
};
constexpr Column NUMBER{1, 2};
// Starts right after NUMBER's two columns with no gap: the blank between them comes from the row
// number having one digit.
constexpr Column PORT{3, 28};
constexpr Column SERIAL{32, 10};
constexpr Column MODEL{43, 12};
constexpr Column PERCENT{57, 4};
constexpr Column ELAPSED{63, 7};  // H:MM:SS
constexpr Column LEFT{72, 7};
constexpr int LINE_COLUMN = 4;
// From column 4, 77 characters end exactly in column 80.
constexpr int LINE_WIDTH = 77;
constexpr int SCREEN_WIDTH = 80;
constexpr int UPGRADE_STEPS = 6;

// The text cut to width; a long device path keeps its end, where the ports differ.
std::string fitted(const std::string &text, int width, bool keep_end = false)
{
    if (static_cast<int>(text.size()) <= width) return text;
    return keep_end ? text.substr(text.size() - static_cast<size_t>(width)) : text.substr(0, static_cast<size_t>(width));
}

// The text broken on words into lines of width; a word longer than a line is
// cut. The last line ends in "..." when the text does not fit in lines.
std::vector<std::string> wrapped(const std::string &text, size_t width, size_t lines, bool mark_cut = true)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size() && out.size() < lines) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) break;
        // Tested against the full width even for the last permitted line, so a remainder that just
        // fits is shown whole, without dots.
        if (text.size() - at <= width) {
            out.push_back(text.substr(at));
            at = text.size();
            break;
        }
        const bool last = mark_cut && out.size() + 1 == lines;
        const size_t room = last ? width - 3 : width;
        // The search includes the character just past the line, so a word ending exactly at the
        // edge is kept whole.
        size_t cut = text.rfind(' ', at + room);
        // A clause ends better at its "; " than mid-clause, when that leaves
        // the line at least half full.
        const size_t clause = text.rfind("; ", at + room - 1);
        // Cutting after the semicolon keeps it on this line. Totals of "This session: 3 upgraded,
        // 0 refused, 1 part-way, 0 failed; 2 upgrading, 1 waiting; 1 already upgraded" (101
        // characters) at width 80 have the "; " at 57, past 40, so the first line is 58 characters
        // and the other 42 go on the second.
        if (clause != std::string::npos && clause > at + room / 2) cut = clause + 1;
        if (cut == std::string::npos || cut <= at) cut = at + room;
        // A word longer than a whole line (a path, say) fills this one first.
        const size_t next = text.find(' ', cut + 1);
        if (cut < at + room && (next == std::string::npos ? text.size() : next) - (cut + 1) > width) cut = at + room;
        out.push_back(text.substr(at, cut - at) + (last ? "..." : ""));
        at = cut;
    }
    return out;
}

void put(Screen &screen, int column, int row, const std::string &text)
{
    screen.gotoxy(column, row);
    screen.cputs(text.c_str());
}

// Draws into a table column, cutting what is too wide so that it cannot run into the next one.
// Right-aligned text is shifted by the unused width: "5%" in PERCENT starts at 57 + 2 = 59 and
// ends in column 60, as "100%" does.
void put(Screen &screen, const Column &column, int row, const std::string &text, bool right = false,
         bool keep_end = false)
{
    const std::string cut = fitted(text, column.width, keep_end);
    const int pad = right ? column.width - static_cast<int>(cut.size()) : 0;
    put(screen, column.at + pad, row, cut);
}

void draw_port(Screen &screen, int index, const StationRow &row)
{
    const int first = FIRST_PORT_ROW + index * LINES_PER_PORT;
    put(screen, NUMBER, first, std::to_string(index + 1));
    put(screen, PORT, first, row.port, false, true);
    put(screen, SERIAL, first, row.serial);
    put(screen, MODEL, first, row.model);
    // A negative percentage or time leaves its cell blank; zero is drawn.
    if (row.percent >= 0) put(screen, PERCENT, first, std::to_string(row.percent) + "%", true);
    if (row.elapsed >= 0) put(screen, ELAPSED, first, time_left_text(row.elapsed), true);
    if (row.remaining >= 0) put(screen, LEFT, first, time_left_text(row.remaining), true);
    const std::string line = row.step.empty() ? row.line : row.step + " - " + row.line;
    // Cut without dots, because rest_of_line looks this exact piece up in the line to continue
    // after it.
    const std::vector<std::string> shown = wrapped(line, LINE_WIDTH, 1, false);
    if (!shown.empty()) put(screen, LINE_COLUMN, first + 1, shown[0]);
}

// What a row's line that did not fit goes on with: "N: the rest".
std::string rest_of_line(int index, const StationRow &row)
{
    const std::string line = row.step.empty() ? row.line : row.step + " - " + row.line;
    // Must wrap with the same arguments as draw_port, or the continuation would repeat or lose
    // words.
    const std::vector<std::string> shown = wrapped(line, LINE_WIDTH, 1, false);
    if (shown.empty() || line.size() <= static_cast<size_t>(LINE_WIDTH)) return "";
    // The wrapper skips leading spaces, so the shown piece may not begin at position 0 and has to
    // be located.
    const size_t at = line.find(shown[0]) + shown[0].size();
    const size_t from = line.find_first_not_of(' ', at);
    return from == std::string::npos ? "" : std::to_string(index + 1) + ": " + line.substr(from);
}

// The rests of the rows' lines that did not fit, from first_row on; the next
// free row.
int draw_rests(Screen &screen, int first_row, const std::vector<StationRow> &rows)
{
    int row = first_row;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(STATION_MAX_PORTS); ++i) {
        const std::string rest = rest_of_line(static_cast<int>(i), rows[i]);
        if (rest.empty() || row > LAST_PART_WAY_ROW) continue;
        // Rows still free, the last included: from row 18 there are 3. The wrapper returns no more
        // than that, so the row handed back is at most one past the area, where draw_part_way
        // draws nothing.
        const size_t lines = static_cast<size_t>(LAST_PART_WAY_ROW - row + 1);
        for (const std::string &line : wrapped(rest, SCREEN_WIDTH, lines)) put(screen, 1, row++, line);
    }
    return row;
}

// The part-way radios packed into the free rows below the ports, the first
// row headed; those that do not fit are counted on the last row.
void draw_part_way(Screen &screen, int first_row, const std::vector<StationPartWay> &part_way)
{
    const size_t n = part_way.size();
    size_t i = 0;
    for (int row = first_row; row <= LAST_PART_WAY_ROW && i < n; ++row) {
        std::string line = row == first_row ? "Part-way, finish on any port:" : "";
        const bool last_row = row == LAST_PART_WAY_ROW;
        while (i < n) {
            const std::string piece = " " + station_part_way_text(part_way[i]) + (i + 1 < n ? ";" : "");
            // On the last row, room is kept for the count that would follow this radio. With 5
            // radios and i = 2 that is " +2 more"; if the radio is added and the next one does not
            // fit, i is 3 and the count written after the loop is again 5 - 3 = 2.
            const std::string more = last_row && i + 1 < n ? " +" + std::to_string(n - i - 1) + " more" : "";
            if (line.size() + piece.size() + more.size() > static_cast<size_t>(SCREEN_WIDTH)) break;
            line += piece;
            ++i;
        }
        if (last_row && i < n) line += " +" + std::to_string(n - i) + " more";
        put(screen, 1, row, fitted(line, SCREEN_WIDTH));
    }
}

}  // namespace

std::string station_part_way_text(const StationPartWay &radio)
{
    const std::string serial = radio.serial.empty() ? "(serial not read)" : radio.serial;
    // A step of zero or less has no number to show and reads "cut short".
    const std::string step =
        radio.step > 0 ? "at step " + std::to_string(radio.step) + " of " + std::to_string(UPGRADE_STEPS) : "cut short";
    return serial + " " + step + " since " + radio.since;
}

std::string station_totals_text(const StationTotals &totals, bool now)
{
    // Ample: the fixed words take 53 characters and four 32-bit numbers at most 44.
    char text[160];
    std::snprintf(text, sizeof text, "This session: %d upgraded, %d refused, %d part-way, %d failed", totals.upgraded,
                  totals.refused, totals.part_way, totals.failed);
    std::string line = text;
    // The counts of the moment are joined with "; ", which is where the wrapper prefers to break
    // the line.
    if (now) line += "; " + std::to_string(totals.upgrading) + " upgrading, " + std::to_string(totals.waiting) + " waiting";
    if (totals.already > 0) line += "; " + std::to_string(totals.already) + " already upgraded";
    return line;
}

void draw_station_table(Screen &screen, const std::vector<StationRow> &rows, const StationTotals &totals,
                        const std::string &message, const std::vector<StationPartWay> &part_way)
{
    screen.set_cursor(CursorShape::Hidden);
    // Needed on each redraw: cells are written without padding, so a shorter text would leave the
    // end of the older one standing.
    screen.clear();
    put(screen, 1, TITLE_ROW, "MPT RADIO UPGRADE STATION");
    put(screen, NUMBER, HEAD_ROW, "#");
    put(screen, PORT, HEAD_ROW, "Port");
    put(screen, SERIAL, HEAD_ROW, "Serial");
    put(screen, MODEL, HEAD_ROW, "Model");
    put(screen, PERCENT, HEAD_ROW, "%", true);
    put(screen, ELAPSED, HEAD_ROW, "Time", true);
    put(screen, LEFT, HEAD_ROW, "Left", true);
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(STATION_MAX_PORTS); ++i)
        draw_port(screen, static_cast<int>(i), rows[i]);
    const size_t ports_shown = std::min(rows.size(), static_cast<size_t>(STATION_MAX_PORTS));
    // Two ports leave rows 8 to 20 free; eight would leave just row 20.
    const int free_row = FIRST_PORT_ROW + static_cast<int>(ports_shown) * LINES_PER_PORT;
    // The continued lines are drawn first and return the next free row, so they take precedence
    // over the part-way list.
    draw_part_way(screen, draw_rests(screen, free_row, rows), part_way);
    const std::vector<std::string> totals_lines = wrapped(station_totals_text(totals), SCREEN_WIDTH, LINES_OF_TOTALS);
    for (size_t i = 0; i < totals_lines.size(); ++i) put(screen, 1, TOTALS_ROW + static_cast<int>(i), totals_lines[i]);
    // A message longer than its two rows ends in "...", which keeps it off the key help on row 25.
    const std::vector<std::string> message_lines = wrapped(message, SCREEN_WIDTH, LINES_OF_MESSAGE);
    for (size_t i = 0; i < message_lines.size(); ++i) put(screen, 1, MESSAGE_ROW + static_cast<int>(i), message_lines[i]);
    put(screen, 1, KEYS_ROW, "ESC: end the station   1-8: answer that row's question");
}
