// The packed image file mpt_stg4.img built in memory: the stamp, each image at
// its slot, 0xFF where no image is, and the final byte that makes the XOR of
// the whole file zero. Used by the mkimage tool and by tests that need a packed
// file with chosen bytes; the radio program itself only reads the file.
//
// Failures are reported as false with a message for the person running the
// tool; the image in memory may then be partly filled and should be dropped.
#ifndef IMAGES_PACKED_IMAGE_H
#define IMAGES_PACKED_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "images/fileinfo.h"

constexpr int32_t PACKED_IMAGE_FINAL_BYTE = PACKED_IMAGE_SIZE - 1;

// The slot length of a row: from its offset to the next row's, the last
// application's up to the final byte. 0 for a row without a slot (USER_IMG).
int32_t packed_slot_length(int row_index);

// The row of image_file_list that has a slot in the packed file and this name,
// or -1.
int packed_row_index(const std::string &name);

// Stamp, every slot 0xFF, final byte 0 (not yet sealed).
std::vector<uint8_t> blank_packed_image();

// A deterministic byte, never 0xFF, for address of row: recognisable test data.
uint8_t image_pattern_byte(int row_index, int32_t address);
// Fills the row's start_address..end_address with image_pattern_byte.
void fill_slot_with_pattern(std::vector<uint8_t> &packed, int row_index);

// Places a raw memory image (byte k is address k) in the row's slot.
bool place_binary_image(std::vector<uint8_t> &packed, int row_index,
                        const std::vector<uint8_t> &memory, std::string &error);
// Places the data records of S-record text (types 1 and 2) in the row's slot;
// header records are skipped, an end record ends the text, blank lines are
// skipped. Refuses any record that fails to decode, has a wrong checksum, has
// a byte outside the slot or gives a byte an earlier record gave another value.
bool place_srecord_image(std::vector<uint8_t> &packed, int row_index,
                         const std::string &text, std::string &error);

// true when bytes read as S-record text: 'S' first, printable lines only.
bool looks_like_srecord_text(const std::vector<uint8_t> &bytes);

// Sets the final byte so that the XOR of the whole file is zero.
void seal_packed_image(std::vector<uint8_t> &packed);

// Writes bytes to path through a temporary file in the same directory that is
// renamed over path only when complete, so no partial file is left under path.
bool write_file_replacing(const std::string &path, const std::vector<uint8_t> &bytes,
                          std::string &error);

#endif
