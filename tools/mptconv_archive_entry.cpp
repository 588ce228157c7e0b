/*
 * Decides whether an internal EEPROM and a codeplug belong together by the identity bytes that
 * each image in MemoryCopies carries. The codeplug has to be in orig_ext_ee before any of the
 * three entry points is called; the internal EEPROM is either fetched from the archive here or
 * must already be in internal_ee. Refusals share one message function, which reads both identities
 * from these buffers.
 */
#include "tools/mptconv_archive_entry.h"

#include <cstring>

#include "codeplug/ext_layout.h"
#include "core/radio_identity.h"
#include "core/result_codes.h"
#include "upgrade/codeplug_archive.h"

namespace {

// One byte outside 0x20-0x7E turns the whole field into hex, so an erased or damaged identity
// cannot garble the terminal: the bytes 41 00 give "hex:4100". The field has no terminating zero,
// hence the explicit length.
std::string field_text(const unsigned char *bytes, unsigned n)
{
    bool printable = true;
    for (unsigned i = 0; i < n; ++i) printable = printable && bytes[i] >= 0x20 && bytes[i] < 0x7F;
    if (printable) return std::string(reinterpret_cast<const char *>(bytes), n);
    std::string text = "hex:";
    for (unsigned i = 0; i < n; ++i) {
        // Two hex digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        text += two;
    }
    return text;
}

// "serial 4711000042, model QX4MJ08D6A00" of the 22 identity bytes.
std::string identity_words(const unsigned char *identity)
{
    // The model number follows the serial number directly: 10 + 12 characters in the example
    // above.
    return "serial " + field_text(identity, SERIAL_NUMBER_LENGTH) + ", model " +
           field_text(identity + SERIAL_NUMBER_LENGTH, MODEL_NUMBER_LENGTH);
}

const unsigned char *codeplug_identity(const MemoryCopies &copies)
{
    return copies.orig_ext_ee + CODEPLUG_IDENTITY_OFFSET;
}

// internal_ee is indexed by the EEPROM's own addresses, so the address serves as the offset.
const unsigned char *internal_identity(const MemoryCopies &copies)
{
    return copies.internal_ee + RADIO_IDENTITY_ADDRESS;
}

// Both buffers must hold the images being compared when this is called, since the identities are
// printed from them.
void say_another_radio(const std::string &internal, const char *old, const MemoryCopies &copies)
{
    std::fprintf(stderr,
                 "mptconv: %s is the internal EEPROM of another radio (%s); %s is the codeplug of %s, at "
                 "0x%04X-0x%04X: give the internal EEPROM of the radio the codeplug came from\n",
                 internal.c_str(), identity_words(internal_identity(copies)).c_str(), old,
                 identity_words(codeplug_identity(copies)).c_str(), HDR_IDENTITY,
                 HDR_IDENTITY + RADIO_IDENTITY_LENGTH - 1);
}

}  // namespace

int load_archived_internal_ee(const char *old, MemoryCopies &copies, FILE *report)
{
    std::string path;
    // path names the file in the found and other_radio cases; for none there is no file, so the
    // message below the switch gives the name's ending instead.
    switch (find_paired_internal_ee(old, copies.orig_ext_ee, copies.internal_ee, path)) {
    case PairedInternalEe::found:
        std::fprintf(report, "INTERNAL %s - the radio's internal EEPROM, archived beside the codeplug\n",
                     path.c_str());
        return RESULT_OK;
    case PairedInternalEe::other_radio:
        say_another_radio(path, old, copies);
        return RESULT_FILE_OPEN_FAILED;
    case PairedInternalEe::none:
        break;
    }
    std::fprintf(stderr,
                 "mptconv: no internal EEPROM of %s is archived beside %s (*%s, archived when the upgrade "
                 "begins); name the radio's saved internal EEPROM with --internal INT.bin\n",
                 identity_words(codeplug_identity(copies)).c_str(), old, INTERNAL_EE_ARCHIVE_EXTENSION);
    return RESULT_FILE_OPEN_FAILED;
}

int check_one_radio(const char *internal, const char *old, const MemoryCopies &copies)
{
    // Compares serial and model number in one go, byte for byte; a difference in either refuses
    // the pair.
    if (std::memcmp(internal_identity(copies), codeplug_identity(copies), RADIO_IDENTITY_LENGTH) == 0)
        return RESULT_OK;
    say_another_radio(internal, old, copies);
    return RESULT_FILE_OPEN_FAILED;
}

std::string archived_original(const char *old, const MemoryCopies &copies)
{
    // An archive entry is recognised by its name alone. old is null when --memory supplied the
    // codeplug.
    if (old != nullptr && is_archived_codeplug_name(old)) return old;
    // The archive keeps the codeplug with the radio's own identity in its header.
    static unsigned char original[EXT_EE_SIZE];
    // The identity is patched into a copy, so orig_ext_ee stays as it was read. The buffer is
    // static because the lambda below captures nothing and can still reach it; calls therefore
    // share it.
    std::memcpy(original, copies.orig_ext_ee, EXT_EE_SIZE);
    std::memcpy(original + CODEPLUG_IDENTITY_OFFSET, internal_identity(copies), RADIO_IDENTITY_LENGTH);
    static unsigned char found[EXT_EE_SIZE];
    std::string path;
    const bool archived = find_archived_codeplug(internal_identity(copies), found, path, [](const unsigned char *c) {
        return std::memcmp(c, original, EXT_EE_SIZE) == 0;
    });
    return archived ? path : std::string();
}
