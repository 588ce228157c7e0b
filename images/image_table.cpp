// The image table's slots: entering an image by name, keeping a converted text
// image while its file stays the same, and deleting entries with their
// temporary files.
#include <strings.h>

#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"

namespace {

bool valid_slot(int index)
{
    return index >= 0 && index < IMAGE_TABLE_SLOTS;
}

}  // namespace

TABLE_STRUCTURE::~TABLE_STRUCTURE()
{
    for (int i = 0; i < IMAGE_TABLE_SLOTS; ++i)
        delete_table_entry(i);
}

int TABLE_STRUCTURE::insert_table_entry(int index, int force, const std::string &name,
                                        FILE *&text_stream, IMAGE_STRUCT *&image_entry)
{
    image_entry = nullptr;
    if (!valid_slot(index))
        return RESULT_BAD_MEMORY_FIELD;

    int result = RESULT_OK;
    if (const IMAGE_STRUCT *row = is_filename_an_image_struct(name.c_str())) {
        delete_table_entry(index);
        if (row->file_name == PACKED_IMAGE_FILE) {
            result = verify_packed_image_file(*this);
            if (result != RESULT_OK) return result;
        }
        entry[index] = std::make_unique<IMAGE_STRUCT>(*row);
        IMAGE_STRUCT &image = *entry[index];
        // Opened only to prove that the packed file is there.
        image.handle = row->file_name.empty() ? -1 : open_file_for_reading(row->file_name.c_str());
        if (image.handle < 0) {
            image.handle = 0;
            result = RESULT_IMAGE_NOT_PRESENT;
        }
    } else if (entry[index] && is_file_the_same(index, name) && force == 0) {
        // Converted before from the same file: reuse the temporary image.
    } else {
        delete_table_entry(index);
        entry[index] = std::make_unique<IMAGE_STRUCT>();
        IMAGE_STRUCT &image = *entry[index];
        image.image_name = name;
        FileStatus status;
        if (file_status(name.c_str(), status)) {
            image.file_size = static_cast<int32_t>(status.size);
            image.file_time = static_cast<int32_t>(status.modification_time);
        }
        std::string temporary;
        if (make_temporary_file(temporary) == 0)
            image.file_name = temporary;
        result = build_image(index, text_stream);
        if (text_stream != nullptr) {
            std::fclose(text_stream);
            text_stream = nullptr;
        }
    }

    if (entry[index] && entry[index]->handle != 0)
        close_file(entry[index]->handle);
    if (result != RESULT_OK)
        delete_table_entry(index);
    image_entry = entry[index].get();
    return result;
}

int TABLE_STRUCTURE::delete_table_entry(int index)
{
    if (!valid_slot(index) || !entry[index])
        return RESULT_OK;
    std::unique_ptr<IMAGE_STRUCT> image = std::move(entry[index]);
    if (image->handle != 0)
        close_file(image->handle);
    // A list row's file is the packed file, never removed. A built entry owns
    // its temporary file.
    if (is_filename_an_image_struct(image->image_name.c_str()) == nullptr &&
        !image->file_name.empty()) {
        if (remove_file(image->file_name.c_str()) != 0)
            return RESULT_ERASE_FAILED;
    }
    return RESULT_OK;
}

int TABLE_STRUCTURE::is_file_the_same(int index, const std::string &name)
{
    if (!valid_slot(index) || !entry[index])
        return 0;
    const IMAGE_STRUCT &image = *entry[index];
    FileStatus status;
    if (!file_status(name.c_str(), status))
        return 0;
    // DOS file names carry no case, so the name is compared ignoring it.
    return strcasecmp(name.c_str(), image.image_name.c_str()) == 0 &&
           status.modification_time == image.file_time &&
           status.size == image.file_size;
}
