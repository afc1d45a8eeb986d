#include "platform/mime_types.h"

#include <QFile>
#include <QMimeDatabase>
#include <filesystem>
#include <fstream>

namespace {

// BeOS's names for types, where the desktop does not list them as aliases.
constexpr struct {
    const char *desktop, *beos;
} beos_names[] = {
    {"image/x-pict", "image/pict"},          {"image/x-rgb", "image/x-sgi"},
    {"video/x-flic", "video/x-flc"},         {"text/x-uuencode", "application/x-uuencode"},
    {"text/x-csrc", "text/x-source-code"},   {"text/x-chdr", "text/x-source-code"},
    {"text/x-c++src", "text/x-source-code"}, {"text/x-c++hdr", "text/x-source-code"},
    {"text/x-java", "text/x-source-code"},   {"text/x-pascal", "text/x-source-code"},
};

QMimeType desktop_type(const std::filesystem::path &path) {
    const QMimeDatabase database;
    const QString name = QFile::decodeName(path.filename().c_str());
    if (const auto by_name = database.mimeTypesForFileName(name); by_name.size() == 1) return by_name.first();

    // Read here, since Qt cannot open a file whose name is not UTF-8.
    QByteArray head(4096, '\0');
    head.resize(std::ifstream(path, std::ios::binary).read(head.data(), head.size()).gcount());
    return database.mimeTypeForFileNameAndData(name, head);
}

}  // namespace

std::vector<std::string> guess_mime_type(const std::string &path) {
    if (std::error_code ignored; !std::filesystem::is_regular_file(path, ignored)) return {};

    const QMimeType type = desktop_type(path);
    std::vector<std::string> names = {type.name().toStdString()};
    for (const auto &row : beos_names) {
        if (names.front() == row.desktop) names.push_back(row.beos);
    }
    for (const QString &alias : type.aliases()) names.push_back(alias.toStdString());
    if (type.inherits("text/plain")) names.push_back("text/plain");
    return names;
}
