// The image table: every memory image sent to a radio is reached through one of
// its 13 slots (one per memory field of the programming command: the loader
// extension in slot 0, the bootstrap loader in 1, the external codeplug in 2, the
// application for FLASH in 5).
//
// Principles of operation
// - A name is either a name of the image list, whose image lies at a fixed place
//   in the packed image file mpt_stg4.img, or the path of an S-record text file,
//   which is converted once into a temporary binary image "TMP<number>.$$$" in
//   the current directory, padded with 0xFF to 2 KB, 32 KB or a multiple of
//   256 KB, and reused while the text file's name (in any letter case), size and
//   time stay the same.
// - A list entry is a copy of its row; the packed file is never removed. A built
//   entry owns its temporary file, which is removed (never through a shell) when
//   the entry is replaced, when its conversion fails and when the table is
//   destroyed (with the link that owns it, before the program ends). The
//   start-up clean-up removes any left by a crashed run.
//
// After a successful insert_table_entry the slot's entry names a file that opens
// for binary reading, with the byte for address A at file_offset + A, and no file
// is left open (handle 0). After a failure the slot is empty, its temporary file
// erased, the text stream closed, and image_entry is null.
#ifndef IMAGES_FILEINFO_H
#define IMAGES_FILEINFO_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct IMAGE_STRUCT {
    std::string image_name;  // list name, or the S-record file's path
    std::string file_name;   // the packed file or the temporary file; empty for none
    int handle = 0;          // open descriptor while the image is read or written; 0 none
    int32_t file_offset = 0; // position of the byte for address 0
    int32_t file_size = 0;   // list rows: the packed file's size; built: the text file's size
    int32_t file_time = 0;   // list rows: the packed file's stamp; built: the text file's time
    int32_t start_address = 0;
    int32_t end_address = 0; // inclusive
};

constexpr int IMAGE_TABLE_SLOTS = 13;
constexpr int IMAGE_LIST_ROWS = 11;
constexpr const char *PACKED_IMAGE_FILE = "mpt_stg4.img";
constexpr int32_t PACKED_IMAGE_SIZE = 1902597;
constexpr int32_t PACKED_IMAGE_STAMP = 921507246;  // 0x36ED15AE, 15 March 1999 14:14:06 UTC

constexpr const char *USER_IMAGE_NAME = "USER_IMG";

// The image list, searched in this order; its rows are fixed once the program
// has started. The last row, "USER_IMG", names no file of its own: a program
// points the name at a file it wrote itself (the upgrade: the converted
// codeplug) with a UserImageBinding.
extern const IMAGE_STRUCT *const image_file_list[IMAGE_LIST_ROWS];

// The row of image_file_list whose name equals name exactly ("USER_IMG": the
// bound image, or the row without a file), or nullptr.
const IMAGE_STRUCT *is_filename_an_image_struct(const char *name);

// For the life of the binding the name "USER_IMG" stands for image, which the
// binding names "USER_IMG" (its file, offset and addresses are the holder's to
// set, also while bound; it must outlive the binding). Bindings nest: the one
// made last counts, and at its end the one before it counts again.
class UserImageBinding {
public:
    explicit UserImageBinding(IMAGE_STRUCT &image);
    ~UserImageBinding();
    UserImageBinding(const UserImageBinding &) = delete;
    UserImageBinding &operator=(const UserImageBinding &) = delete;

private:
    const IMAGE_STRUCT *previous_;
};

// Points the rows of the packed image file at path in place of
// "mpt_stg4.img" (mptconv's -i). At start-up only, before any image is used.
void use_packed_image_file(const std::string &path);

class TABLE_STRUCTURE {
public:
    TABLE_STRUCTURE() = default;
    ~TABLE_STRUCTURE();  // deletes every slot, erasing temporary files
    TABLE_STRUCTURE(const TABLE_STRUCTURE &) = delete;
    TABLE_STRUCTURE &operator=(const TABLE_STRUCTURE &) = delete;

    // Enters the image named name in slot index. text_stream is where the S-record
    // file is kept open while it is converted (closed again before the return);
    // image_entry receives the slot's entry, or nullptr after a failure. force
    // non-zero converts a text image even when it has not changed.
    // 0; 40 list image without its file, or no temporary file; 20, 25, 26, 78
    // from the conversion; 21 for an index outside 0..12.
    int insert_table_entry(int index, int force, const std::string &name,
                           FILE *&text_stream, IMAGE_STRUCT *&image_entry);
    // Empties the slot, closing its file and removing a built entry's temporary
    // file. 0, or 41 when the temporary file could not be removed (the slot is
    // empty all the same).
    int delete_table_entry(int index);
    // 1 when the slot holds the conversion of name as it is now on disk: the
    // name equal ignoring case, the same size and modification time; else 0.
    int is_file_the_same(int index, const std::string &name);
    // Converts the slot's text image (image_name) into its temporary file
    // (file_name), setting start_address and end_address to the lowest and
    // highest byte any data record gave (records without data give none).
    // Leaves the temporary file open in handle and the text in text_stream for
    // the caller to close. Records may overlap where they give the same bytes.
    // 0; 40 temporary file not opened; 20 text not opened or not readable;
    // 25 unknown record type or blank line; 26 checksum wrong, a record too
    // short for its count or cut before its checksum, more than blanks after
    // a checksum, or a byte given twice with different values (for 25 and 26
    // conversion_fault says where); 78 no room on the disk.
    int build_image(int index, FILE *&text_stream);
    // Grows the temporary file with 0xFF in the slot steps until it is longer
    // than end_address; *filled is its size. 0, or 78 when the new size is not
    // below the free space (or the fill could not be written).
    int Limit_checker(int32_t *filled, int index);
    // The start-up check of the packed image file, drawing the start-up progress
    // bar. 0; 40 absent or unreadable; 100 wrong size; 101 wrong stamp; 102 its
    // bytes do not XOR to zero. Leaves no file open.
    int check_image_file();
    // errno of the read that failed the last check (40); 0 when none failed.
    int check_read_error = 0;

    std::unique_ptr<IMAGE_STRUCT> entry[IMAGE_TABLE_SLOTS];

    // Where the last conversion refused its text (25, 26): the file, the line
    // (counted from 1 by line ends) and why. Line 0 when it did not stop at a
    // line.
    struct ConversionFault {
        std::string file;
        int line = 0;
        const char *words = "";
    };
    ConversionFault conversion_fault;
};

// A table is owned by whoever sends images (the radio link, command/radio_link.h,
// or a tool of its own) and handed to the places that enter or look at them.

// Runs the table's check of the packed image file unless it passed already and
// its size and time have not changed since: an image from a file that cannot be
// trusted is never sent. 0, or the codes of check_image_file.
int verify_packed_image_file(TABLE_STRUCTURE &table);

#endif
