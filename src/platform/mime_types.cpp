#include "platform/mime_types.h"

#include <QFile>
#include <QMimeDatabase>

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

// Qt is never given the file to open: it could not open one whose name is not UTF-8, nor stay inside a folder.
QMimeType desktop_type(std::string_view file_name, const std::function<std::string(size_t)> &read_start) {
    const QMimeDatabase database;
    const QString name = QFile::decodeName(QByteArray(file_name.data(), file_name.size()));
    if (const auto by_name = database.mimeTypesForFileName(name); by_name.size() == 1) return by_name.first();
    const std::string head = read_start(4096);
    return database.mimeTypeForFileNameAndData(name, QByteArray(head.data(), head.size()));
}

}  // namespace

std::vector<std::string> guess_mime_type(std::string_view file_name,
                                         const std::function<std::string(size_t)> &read_start) {
    const QMimeType type = desktop_type(file_name, read_start);
    std::vector<std::string> names = {type.name().toStdString()};
    for (const auto &row : beos_names) {
        if (names.front() == row.desktop) names.push_back(row.beos);
    }
    for (const QString &alias : type.aliases()) names.push_back(alias.toStdString());
    if (type.inherits("text/plain")) names.push_back("text/plain");
    return names;
}
