// The image list: where each image of the packed image file mpt_stg4.img lies
// and which radio addresses it covers. The byte for address A of an image is at
// file_offset + A of the packed file. USER_IMG, the last row, has no file
// until a binding points it at one the program wrote itself.
#include <cstring>

#include "images/fileinfo.h"

namespace {

// Slots in the packed file, each a memory image starting at address 0.
constexpr int32_t LOADER_SLOT_OFFSET = 0x4;
constexpr int32_t EXTENSION_SLOT_OFFSET = 0x804;
constexpr int32_t CODEPLUG_SLOT_OFFSET = 0x8804;
constexpr int32_t FIRST_APPLICATION_OFFSET = 0x10804;
constexpr int32_t APPLICATION_SLOT = 0x40000;

IMAGE_STRUCT make_row(const char *name, int32_t offset, int32_t start, int32_t end)
{
    IMAGE_STRUCT row;
    row.image_name = name;
    row.file_name = PACKED_IMAGE_FILE;
    row.handle = 0;
    row.file_offset = offset;
    row.file_size = PACKED_IMAGE_SIZE;
    row.file_time = PACKED_IMAGE_STAMP;
    row.start_address = start;
    row.end_address = end;
    return row;
}

IMAGE_STRUCT vosk_bts = make_row("VOSK_BTS", LOADER_SLOT_OFFSET, 0x0, 0x3EE);
IMAGE_STRUCT vosk_ext = make_row("VOSK_EXT", EXTENSION_SLOT_OFFSET, 0x2000, 0x3141);
IMAGE_STRUCT default_ext_cp = make_row("DEFAULT_EXT_CP", CODEPLUG_SLOT_OFFSET, 0x200, 0xC7E);
IMAGE_STRUCT mirl_j = make_row("MIRL_J", FIRST_APPLICATION_OFFSET + 0 * APPLICATION_SLOT, 0x0, 0x3FCD4);
IMAGE_STRUCT mirl_i = make_row("MIRL_I", FIRST_APPLICATION_OFFSET + 1 * APPLICATION_SLOT, 0x0, 0x3FCD4);
IMAGE_STRUCT mirl_c = make_row("MIRL_C", FIRST_APPLICATION_OFFSET + 2 * APPLICATION_SLOT, 0x0, 0x3FDE7);
IMAGE_STRUCT vosk_e = make_row("VOSK_E", FIRST_APPLICATION_OFFSET + 3 * APPLICATION_SLOT, 0x0, 0x3FE00);
IMAGE_STRUCT vosk_c = make_row("VOSK_C", FIRST_APPLICATION_OFFSET + 4 * APPLICATION_SLOT, 0x0, 0x3FF13);
IMAGE_STRUCT vosk_e_cen = make_row("VOSK_E_CEN", FIRST_APPLICATION_OFFSET + 5 * APPLICATION_SLOT, 0x0, 0x3FE00);
IMAGE_STRUCT vosk_c_cen = make_row("VOSK_C_CEN", FIRST_APPLICATION_OFFSET + 6 * APPLICATION_SLOT, 0x0, 0x3FF13);

IMAGE_STRUCT make_user_row()
{
    IMAGE_STRUCT row;
    row.image_name = USER_IMAGE_NAME;
    return row;  // no file, every number zero
}

const IMAGE_STRUCT user_img = make_user_row();

// The image "USER_IMG" stands for now.
const IMAGE_STRUCT *bound_user_image = &user_img;

IMAGE_STRUCT *const packed_rows[] = {
    &vosk_bts, &vosk_ext, &default_ext_cp, &mirl_j, &mirl_i, &mirl_c, &vosk_e, &vosk_c, &vosk_e_cen, &vosk_c_cen,
};

}  // namespace

const IMAGE_STRUCT *const image_file_list[IMAGE_LIST_ROWS] = {
    &vosk_bts, &vosk_ext, &default_ext_cp, &mirl_j, &mirl_i, &mirl_c,
    &vosk_e, &vosk_c, &vosk_e_cen, &vosk_c_cen, &user_img,
};

const IMAGE_STRUCT *is_filename_an_image_struct(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const IMAGE_STRUCT *row : image_file_list) {
        if (std::strcmp(row->image_name.c_str(), name) == 0)
            return row == &user_img ? bound_user_image : row;
    }
    return nullptr;
}

UserImageBinding::UserImageBinding(IMAGE_STRUCT &image) : previous_(bound_user_image)
{
    // Under any other name the image table would take a copy of it for a
    // temporary image of its own, and remove its file.
    image.image_name = USER_IMAGE_NAME;
    bound_user_image = &image;
}

UserImageBinding::~UserImageBinding() { bound_user_image = previous_; }

void use_packed_image_file(const std::string &path)
{
    for (IMAGE_STRUCT *row : packed_rows) row->file_name = path;
}
