// Conversion of an S-record text image into a binary memory image: the byte for
// address A lies at position A of the temporary file, and every byte that no
// record gave is 0xFF. The file grows in the steps of the packed file's slots
// (2 KB, 32 KB, 256 KB, then by 256 KB), so a converted image looks like a slot.
#include <cerrno>
#include <cstring>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "images/given_bytes.h"
#include "images/srecord.h"
#include "platform/files.h"
#include "platform/operator_stop.h"

namespace {

constexpr int LINE_BUFFER_SIZE = 512;   // at most 511 characters and the terminator
constexpr int FILL_BLOCK = 512;         // bytes of 0xFF written at a time
constexpr uint8_t ERASED_BYTE = 0xFF;   // what unprogrammed FLASH reads as
constexpr int32_t FIRST_STEP = 0x800;   // 2 KB: the loader's slot
constexpr int32_t SECOND_STEP = 0x8000; // 32 KB: the extension's and codeplug's
constexpr int32_t THIRD_STEP = 0x40000; // 256 KB: an application's
constexpr int32_t NO_DATA_YET = 0x7FFFFFFF;  // start address before the first record

constexpr const char *CHECKSUM_WRONG = "checksum wrong";
constexpr const char *BYTE_CONTRADICTED = "gives a byte an earlier record gave another value";
constexpr const char *LINE_TOO_LONG = "line longer than 511 characters";

// One line of the text, as fgets would read it into a buffer of size
// characters (at most size - 1, up to and with its LF), but with its length:
// a NUL in the text is then a character of the line, not its end. 0 at the end
// of the text or on a read error.
size_t read_line(FILE *text, char *line, size_t size)
{
    size_t n = 0;
    while (n + 1 < size) {
        const int c = std::getc(text);
        if (c == EOF)
            break;
        line[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[n] = '\0';
    return n;
}

int32_t next_image_size(int32_t size)
{
    switch (size) {
    case 0: return FIRST_STEP;
    case FIRST_STEP: return SECOND_STEP;
    case SECOND_STEP: return THIRD_STEP;
    default: return size + THIRD_STEP;
    }
}

bool write_at(int fd, const uint8_t *bytes, size_t length, int64_t position)
{
    return write_file_at(fd, bytes, length, position) == 0;
}

// Data records mostly follow one another; their bytes are gathered into one
// write per run of consecutive addresses instead of one write per record. The
// file ends up exactly as if each record had been written where it lies.
class RecordWriter {
public:
    explicit RecordWriter(int fd) : fd_(fd) {}

    bool add(int32_t address, const uint8_t *bytes, int length)
    {
        if (length <= 0)
            return true;
        if (used_ > 0 && (address != run_start_ + used_ || used_ + length > RUN_BYTES)) {
            if (!flush())
                return false;
        }
        if (used_ == 0)
            run_start_ = address;
        std::memcpy(run_ + used_, bytes, static_cast<size_t>(length));
        used_ += length;
        return true;
    }

    bool flush()
    {
        const bool ok = used_ == 0 || write_at(fd_, run_, static_cast<size_t>(used_), run_start_);
        used_ = 0;
        return ok;
    }

private:
    static constexpr int RUN_BYTES = 8192;
    int fd_;
    int32_t run_start_ = 0;
    int used_ = 0;
    uint8_t run_[RUN_BYTES];
};

// One data record into the image of slot index: its range, the file grown to
// hold it, its bytes checked against those given before and written.
int place_record(TABLE_STRUCTURE &table, int index, const SRecord &record, int32_t &filled, RecordWriter &writer,
                 GivenBytes &given, const char *&why)
{
    IMAGE_STRUCT *image = table.entry[index].get();
    // A record without data gives no byte: it neither moves the image's
    // range nor grows the file (srec_cat ignores it too).
    if (record.data_length == 0) {
        why = CHECKSUM_WRONG;
        return record.checksum_ok ? RESULT_OK : RESULT_BAD_RECORD;
    }
    if (record.address < image->start_address)
        image->start_address = record.address;
    // Any record that reaches past the end moves it, also one that starts
    // below it: the image sent must hold every byte given, and the file is
    // then padded beyond them before they are written, never over them.
    if (image->end_address < record.last_address())
        image->end_address = record.last_address();
    // Growing fills from the old end on: what was written before goes first.
    if (image->end_address >= filled && !writer.flush())
        return RESULT_DISK_FULL;
    const int limit = table.Limit_checker(&filled, index);
    if (limit != RESULT_OK)
        return limit;
    why = CHECKSUM_WRONG;
    if (!record.checksum_ok)
        return RESULT_BAD_RECORD;
    why = BYTE_CONTRADICTED;
    // Records that give a byte twice must agree on it, else the file cannot
    // say what the radio is to hold.
    if (!given.give(static_cast<uint32_t>(record.address), record.data, record.data_length))
        return RESULT_BAD_RECORD;
    return writer.add(record.address, record.data, record.data_length) ? RESULT_OK : RESULT_DISK_FULL;
}

}  // namespace


int TABLE_STRUCTURE::build_image(int index, FILE *&text_stream)
{
    conversion_fault = ConversionFault();
    if (index < 0 || index >= IMAGE_TABLE_SLOTS || !entry[index])
        return RESULT_IMAGE_NOT_PRESENT;
    IMAGE_STRUCT *image = entry[index].get();

    const int fd = open_existing_file_for_writing(image->file_name.c_str());
    if (fd < 0) {
        image->handle = 0;
        return RESULT_IMAGE_NOT_PRESENT;
    }
    image->handle = fd;

    // The caller closes the stream, and the temporary file, whatever happens.
    text_stream = open_text_file_for_reading(image->image_name.c_str());
    if (text_stream == nullptr)
        return RESULT_TEXT_IMAGE_UNREADABLE;

    image->start_address = NO_DATA_YET;
    image->end_address = 0;
    int32_t filled = 0;

    RecordWriter writer(fd);
    GivenBytes given;
    char line[LINE_BUFFER_SIZE];
    SRecord record;
    // The line number a technician's editor shows: counted by line ends, so a
    // line cut by the buffer keeps its number for its remainder.
    int line_number = 0;
    bool at_line_start = true;
    // A line longer than the buffer is cut; its remainder comes as the next line.
    while (const size_t length = read_line(text_stream, line, sizeof line)) {
        // Nothing has been sent yet: the operator's stop need not wait for
        // the end of a long text.
        if (operator_stop_requested()) return RESULT_STOPPED_BY_OPERATOR;
        const bool continued = !at_line_start;
        if (at_line_start)
            ++line_number;
        at_line_start = line[length - 1] == '\n';
        const bool cut = continued || (length == sizeof line - 1 && !at_line_start);
        const int decoded = decode_srecord(line, length, record);
        if (decoded != RESULT_OK) {
            const char *why = cut ? LINE_TOO_LONG : srecord_fault_words(record.fault);
            conversion_fault = {image->image_name, line_number, why};
            return decoded;
        }
        if (record.kind == SRecordKind::Header)
            continue;
        if (record.kind == SRecordKind::End)
            break;
        const char *why = "";
        const int placed = place_record(*this, index, record, filled, writer, given, why);
        if (placed != RESULT_OK) {
            if (placed == RESULT_BAD_RECORD)
                conversion_fault = {image->image_name, line_number, why};
            return placed;
        }
    }
    // A read error must not pass for the end of the file: the image would be cut.
    if (std::ferror(text_stream))
        return RESULT_TEXT_IMAGE_UNREADABLE;
    return writer.flush() ? RESULT_OK : RESULT_DISK_FULL;
}

int TABLE_STRUCTURE::Limit_checker(int32_t *filled, int index)
{
    if (index < 0 || index >= IMAGE_TABLE_SLOTS || !entry[index])
        return RESULT_IMAGE_NOT_PRESENT;
    IMAGE_STRUCT *image = entry[index].get();
    if (image->end_address < *filled)
        return RESULT_OK;

    const int32_t old_size = *filled;
    // The whole new size must fit in what is free now, not just the growth.
    const int64_t free_space = free_disk_space();
    while (*filled <= image->end_address) {
        *filled = next_image_size(*filled);
        if (*filled >= free_space)
            return RESULT_DISK_FULL;
    }

    uint8_t block[FILL_BLOCK];
    std::memset(block, ERASED_BYTE, sizeof block);
    for (int32_t at = old_size; at < *filled; at += FILL_BLOCK) {
        if (!write_at(image->handle, block, sizeof block, at))
            return RESULT_DISK_FULL;
    }
    return RESULT_OK;
}
