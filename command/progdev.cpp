// The type-0C parser: the programming command names an image and the memory
// field it goes to, in a fixed form or in an option form, and has the image
// table enter that image before the download starts.
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "command/protocol.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

bool is_name_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_option_separator(char c) { return c == ' ' || c == '\n'; }

// Length of the first word from text on, after the separators before it.
size_t first_word(const char *text, const char *&start)
{
    while (is_name_separator(*text)) ++text;
    start = text;
    const char *end = text;
    while (*end != '\0' && !is_name_separator(*end)) ++end;
    return static_cast<size_t>(end - text);
}

long hex_value(const char *text, size_t length)
{
    // Over the option's own characters only. strtol itself stops at LONG_MAX
    // and LONG_MIN, however many digits follow.
    char value[MAX_PROGRAM_TEXT + 1];
    std::memcpy(value, text, length);
    value[length] = '\0';
    return std::strtol(value, nullptr, 16);
}

// An option's value for a 16-bit field: one too large for the field is taken
// as the largest it holds, not wrapped round onto a small one (-S10100 asks
// for large blocks, not 256-byte ones; -R10000 forces a conversion).
int16_t option_field(long value)
{
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(value);
}

}  // namespace

int PROTOCOL_BASE::parse_program_options(const char *options, long &field_index)
{
    const size_t length = strnlen(options, MAX_PROGRAM_TEXT + 1);
    if (length > MAX_PROGRAM_TEXT) return RESULT_WRONG_LENGTH;
    const char *p = options;
    const char *const end = options + length;
    while (p < end) {
        while (p < end && is_option_separator(*p)) ++p;
        if (p == end) break;
        const char *word = p;
        while (p < end && !is_option_separator(*p)) ++p;
        const size_t word_length = static_cast<size_t>(p - word);

        if (word[0] != '-' && word[0] != '/') return RESULT_BAD_OPTION_PREFIX;
        const char letter = word_length > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(word[1]))) : '\0';
        const char *value = word + (word_length > 1 ? 2 : word_length);
        const size_t value_length = word_length > 1 ? word_length - 2 : 0;
        switch (letter) {
        case 'D': reserved_d = option_field(hex_value(value, value_length)); break;
        case 'R': force_flag = option_field(hex_value(value, value_length)); break;
        case 'S': block_size = option_field(hex_value(value, value_length)); break;
        case 'V': reserved_v = option_field(hex_value(value, value_length)); break;
        case 'T': {
            // Judged before one is added: LONG_MAX + 1 would overflow, and no
            // such field exists anyway.
            const long t = hex_value(value, value_length);
            field_index = t < LONG_MAX ? t + 1 : 0;
            break;
        }
        case 'F': requested_image.assign(value, value_length); break;
        default: return RESULT_BAD_OPTION_LETTER;
        }
    }
    return RESULT_OK;
}

int PROTOCOL_BASE::parse_program_fixed(const char *command, long &field_index)
{
    if (strnlen(command, PROGRAM_FIXED_MIN_LENGTH) < PROGRAM_FIXED_MIN_LENGTH) return RESULT_WRONG_LENGTH;
    const char *name = nullptr;
    const size_t name_length = first_word(command + PROGRAM_NAME_POSITION, name);
    if (name_length > MAX_PROGRAM_TEXT) return RESULT_WRONG_LENGTH;
    field_index = read_hex_field(command, 2, 2) + 1;
    reserved_d = static_cast<int16_t>(read_hex_field(command, 4, 2));
    block_size = static_cast<int16_t>(read_hex_field(command, 6, 4));
    reserved_v = static_cast<int16_t>(read_hex_field(command, 10, 1));
    force_flag = static_cast<int16_t>(read_hex_field(command, 11, 1));
    requested_image.assign(name, name_length);
    return RESULT_OK;
}

int PROTOCOL_BASE::program_device_parser(const char *command)
{
    const bool option_form = strnlen(command, PROGRAM_OPTIONS_POSITION + 1) > PROGRAM_OPTIONS_POSITION &&
                             command[PROGRAM_OPTIONS_POSITION] == ' ';
    long field_index = 0;
    const int parsed = option_form ? parse_program_options(command + PROGRAM_OPTIONS_POSITION, field_index)
                                   : parse_program_fixed(command, field_index);
    if (parsed != RESULT_OK) return parsed;
    return enter_program_image(field_index);
}

int PROTOCOL_BASE::describe_program(long memory_field, const char *image_name)
{
    clear_packet_description();
    command_type = COMMAND_PROGRAM;
    // As the fixed form with every field 0 takes it: a name of fewer than
    // three characters makes that text too short.
    const size_t name_length = strnlen(image_name, MAX_PROGRAM_TEXT + 1);
    if (PROGRAM_NAME_POSITION + name_length < PROGRAM_FIXED_MIN_LENGTH || name_length > MAX_PROGRAM_TEXT)
        return RESULT_WRONG_LENGTH;
    requested_image.assign(image_name, name_length);
    return enter_program_image(memory_field + 1);
}

int PROTOCOL_BASE::enter_program_image(long field_index)
{
    // Judged before it is narrowed to 16 bits, so that a large -T value cannot
    // wrap round onto a valid memory field.
    if (!memory_field_index_valid(field_index)) return RESULT_BAD_MEMORY_FIELD;
    memory_field_index = static_cast<int16_t>(field_index);
    if (requested_image.empty()) return RESULT_NO_IMAGE_NAME;

    const int result = images().insert_table_entry(memory_field_index - 1, force_flag, requested_image,
                                                   text_stream, image_entry);
    // A DOS drive A: or B: needed time after the image was read; POSIX has none.
    if (result == RESULT_OK && current_drive_is_floppy()) delay_ms(FLOPPY_PAUSE_MS);
    return result;
}
