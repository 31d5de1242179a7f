/*
 * Reads BatchOptions from JSON through read_record, giving each field's name and position so that
 * either form can be read.
 */
#include "batch/batch_options.h"

#include "batch/record_reader.h"

namespace vextral::batch {

std::expected<BatchOptions, std::string> read_batch_options(const nlohmann::json& value) {
    return read_record<BatchOptions>(value, "BatchOptions", 3, [](const RecordFields& fields) {
        BatchOptions options;
        options.recursive = fields.boolean("recursive", 0);
        // Absent or null leaves the optional empty, meaning no type filter; an empty list would
        // match no file.
        if (const auto* types = fields.find("file_types", 1); types && !types->is_null()) {
            options.file_types = read_text_list(*types);
        }
        options.target_type = fields.text("target_type", 2);
        return options;
    });
}

}  // namespace vextral::batch
