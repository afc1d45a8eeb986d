#include "platform/clipboard.h"

#include <iconv.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cerrno>

#include "platform/window_server.h"

bool BClipboard::Commit(const std::string &mime_type, std::string_view data) const {
    if (!display_available()) return false;
    on_window_thread([&] {
        auto *contents = new QMimeData;
        contents->setData(QString::fromStdString(mime_type), QByteArray(data.data(), data.size()));
        QGuiApplication::clipboard()->setMimeData(contents);
    });
    return true;
}

std::optional<std::string> convert_to_utf8(std::string_view text, char substitute) {
    const iconv_t converter = iconv_open("UTF-8", "MACINTOSH");
    if (converter == iconv_t(-1)) return {};

    // No character of the set takes more than three bytes.
    std::string result(3 * text.size(), '\0');
    char *in = const_cast<char *>(text.data()), *out = result.data();
    size_t in_left = text.size(), out_left = result.size();
    while (iconv(converter, &in, &in_left, &out, &out_left) == size_t(-1) && errno == EILSEQ) {
        ++in, --in_left;
        *out++ = substitute, --out_left;
    }
    iconv_close(converter);

    if (in_left != 0) return {};
    result.resize(result.size() - out_left);
    return result;
}
