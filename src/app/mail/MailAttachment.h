#pragma once
// One attachment of a mail: its bytes, the file name shown and the MIME type.
#include <cstdint>
#include <string>
#include <vector>

class MailAttachment {
public:
    MailAttachment(std::vector<std::uint8_t> data, std::string fileName, std::string mimeType)
        : data_(std::move(data)), fileName_(std::move(fileName)), mimeType_(std::move(mimeType)) {}

    const std::vector<std::uint8_t>& data() const { return data_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& mimeType() const { return mimeType_; }

private:
    std::vector<std::uint8_t> data_;
    std::string fileName_;
    std::string mimeType_;
};
