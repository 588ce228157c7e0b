// The station's table on the screen model: each port's two lines at its
// place, a long device path cut at its start, the figures right-aligned in
// their columns, and the totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "screens/station_table.h"

namespace {

std::string trimmed(const std::string &text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

TEST(StationTable, EachPortHasItsTwoLinesAndTheTotalsTheirs)
{
    std::vector<StationRow> rows(3);
    rows[0].port = "/dev/ttyUSB0";
    rows[0].serial = "1234567890";
    rows[0].model = "QX4MJ08D6A00";
    rows[0].step = "programming FLASH";
    rows[0].percent = 7;
    rows[0].elapsed = 65;
    rows[0].remaining = 3725;
    rows[0].line = "leave the radio connected";
    rows[1].port = "/dev/serial/by-id/usb-FTDI_A1B2-if00";
    rows[1].line = "waiting for a radio in bootstrap mode";
    rows[2].port = "/dev/ttyUSB2";
    rows[2].line = std::string("REFUSED 203: ") + std::string(100, 'x');
    StationTotals totals;
    totals.upgraded = 2;
    totals.part_way = 1;
    totals.upgrading = 1;
    totals.waiting = 1;

    Screen screen;
    draw_station_table(screen, rows, totals, "row 5 asks nothing now");
    EXPECT_EQ("1 /dev/ttyUSB0                 1234567890 QX4MJ08D6A00    7%     1:05  1:02:05",
              trimmed(screen.row_text(4)));
    EXPECT_EQ("   programming FLASH - leave the radio connected", trimmed(screen.row_text(5)));
    // The end of a long path is where ports differ.
    EXPECT_EQ("2 ial/by-id/usb-FTDI_A1B2-if00", trimmed(screen.row_text(6)));
    EXPECT_EQ("3 /dev/ttyUSB2", trimmed(screen.row_text(8)));
    EXPECT_EQ(80u, trimmed(screen.row_text(9)).size());  // to the screen's edge
    // and goes on below the rows, under its number
    EXPECT_EQ("3: " + std::string(100 - 77 + 13, 'x'), trimmed(screen.row_text(10)));
    EXPECT_EQ("This session: 2 upgraded, 0 refused, 1 part-way, 0 failed; 1 upgrading, 1 waiting",
              trimmed(screen.row_text(21)) + " " + trimmed(screen.row_text(22)));
    EXPECT_EQ("row 5 asks nothing now", trimmed(screen.row_text(23)));
    EXPECT_EQ(CursorShape::Hidden, screen.cursor_shape());
}

// The part-way radios below the last port's rows, packed; with all eight
// ports only row 20 is free, and what does not fit there is counted.
TEST(StationTable, PartWayRadiosFillTheFreeRowsAndCountWhatDoesNotFit)
{
    std::vector<StationPartWay> part_way;
    for (int i = 0; i < 6; ++i) {
        StationPartWay radio;
        radio.serial = "PARTWAY00" + std::to_string(i);
        radio.step = i % 2 == 0 ? 3 : 0;
        radio.since = "10:0" + std::to_string(i);
        part_way.push_back(radio);
    }
    Screen screen;
    draw_station_table(screen, std::vector<StationRow>(2), StationTotals{}, "", part_way);
    EXPECT_EQ("Part-way, finish on any port: PARTWAY000 at step 3 of 6 since 10:00;", trimmed(screen.row_text(8)));
    EXPECT_EQ(" PARTWAY001 cut short since 10:01; PARTWAY002 at step 3 of 6 since 10:02;",
              trimmed(screen.row_text(9)));
    EXPECT_EQ(" PARTWAY005 cut short since 10:05", trimmed(screen.row_text(11)));

    Screen full;
    draw_station_table(full, std::vector<StationRow>(STATION_MAX_PORTS), StationTotals{}, "", part_way);
    EXPECT_EQ("Part-way, finish on any port: PARTWAY000 at step 3 of 6 since 10:00; +5 more",
              trimmed(full.row_text(20)));
}

// The station's question keeps its answer keys, the totals all their counts:
// what does not fit on the line goes on the next, broken on a word.
TEST(StationTable, LongTotalsAndTheQuestionAreWrappedWhole)
{
    StationTotals totals;
    totals.upgraded = 12;
    totals.refused = 3;
    totals.part_way = 2;
    totals.failed = 1;
    totals.already = 4;
    totals.upgrading = 8;
    const std::string question =
        "8 radio(s) in the middle of an upgrade: end anyway (each goes on later on any port)? [Y/N]";
    Screen screen;
    draw_station_table(screen, std::vector<StationRow>(STATION_MAX_PORTS), totals, question);
    EXPECT_EQ(question, trimmed(screen.row_text(23)) + " " + trimmed(screen.row_text(24)));
    const std::string shown = trimmed(screen.row_text(21)) + " " + trimmed(screen.row_text(22));
    EXPECT_EQ(station_totals_text(totals), shown);
    EXPECT_NE(std::string::npos, shown.find("4 already upgraded")) << shown;
}

}  // namespace
