// A small VT100 screen for end-to-end tests: it takes what a program wrote to
// its terminal and keeps the 80 x 25 cells, the cursor and its visibility, so a
// test can look for a text at its column and row. It knows the sequences the
// program's renderer uses (cursor position, clear, cursor shown/hidden) and skips
// the others; U+2591 and U+2588 are kept as the code-page-437 cells 0xB1, 0xDB.
#ifndef TESTS_SUPPORT_VT_SCREEN_H
#define TESTS_SUPPORT_VT_SCREEN_H

#include <string>
#include <vector>

class VtScreen {
public:
    static constexpr int COLUMNS = 80;
    static constexpr int ROWS = 25;

    VtScreen() { clear(); }

    void feed(const std::string &bytes)
    {
        for (unsigned char c : bytes) feed_byte(c);
    }

    // The text at 1-based column and row, length characters.
    std::string text_at(int column, int row, int length) const
    {
        return cells_[row - 1].substr(column - 1, length);
    }
    std::string row_text(int row) const { return cells_[row - 1]; }
    unsigned char cell(int column, int row) const { return cells_[row - 1][column - 1]; }
    bool contains(const std::string &text) const
    {
        for (const auto &r : cells_)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    bool cursor_visible() const { return cursor_visible_; }
    int clears() const { return clears_; }

private:
    void clear()
    {
        cells_.assign(ROWS, std::string(COLUMNS, ' '));
        column_ = row_ = 1;
    }
    void put(unsigned char c)
    {
        if (column_ > COLUMNS) { column_ = 1; if (row_ < ROWS) ++row_; }
        cells_[row_ - 1][column_ - 1] = static_cast<char>(c);
        ++column_;
    }
    void feed_byte(unsigned char c)
    {
        switch (state_) {
        case State::Text:
            if (c == 0x1B) { state_ = State::Escape; return; }
            if (c >= 0x80) { utf8_ = c; utf8_left_ = (c >= 0xE0) ? 2 : 1; state_ = State::Utf8; return; }
            if (c == '\r') { column_ = 1; return; }
            if (c == '\n') { if (row_ < ROWS) ++row_; return; }
            if (c < 0x20) return;
            put(c);
            return;
        case State::Utf8:
            utf8_ = (utf8_ << 6) | (c & 0x3F);
            if (--utf8_left_ > 0) return;
            state_ = State::Text;
            {
                const unsigned code = utf8_ & 0xFFFF;
                put(code == 0x2591 ? 0xB1 : code == 0x2588 ? 0xDB : '?');
            }
            return;
        case State::Escape:
            if (c == '[') { state_ = State::Csi; params_.clear(); return; }
            state_ = State::Text;
            return;
        case State::Csi:
            if ((c >= '0' && c <= '9') || c == ';' || c == '?') { params_ += static_cast<char>(c); return; }
            state_ = State::Text;
            csi(c);
            return;
        }
    }
    std::vector<int> numbers() const
    {
        std::vector<int> out;
        int value = 0;
        bool any = false;
        for (char ch : params_) {
            if (ch == ';') { out.push_back(any ? value : 0); value = 0; any = false; }
            else if (ch >= '0' && ch <= '9') { value = value * 10 + (ch - '0'); any = true; }
        }
        out.push_back(any ? value : 0);
        return out;
    }
    void csi(unsigned char final_byte)
    {
        const auto n = numbers();
        if (final_byte == 'H' || final_byte == 'f') {
            row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
            column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
            if (row_ > ROWS) row_ = ROWS;
            if (column_ > COLUMNS) column_ = COLUMNS;
        } else if (final_byte == 'J' && !n.empty() && n[0] == 2) {
            clear();
            ++clears_;
        } else if (final_byte == 'K') {
            for (int col = column_; col <= COLUMNS; ++col) cells_[row_ - 1][col - 1] = ' ';
        } else if ((final_byte == 'l' || final_byte == 'h') && params_ == "?25") {
            cursor_visible_ = final_byte == 'h';
        }
    }

    enum class State { Text, Escape, Csi, Utf8 };
    State state_ = State::Text;
    std::string params_;
    unsigned utf8_ = 0;
    int utf8_left_ = 0;
    std::vector<std::string> cells_;
    int column_ = 1, row_ = 1;
    bool cursor_visible_ = true;
    int clears_ = 0;
};

#endif
