#include "ui/QtText.h"

#include <QByteArray>
#include <QFile>

namespace zebrin {

std::filesystem::path toPath(const QString& name) {
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(name).toStdString());
#endif
}

QString fromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

// On POSIX systems a file name is bytes, which the URL holds percent-encoded: they are taken as
// they are, so that a name which is not UTF-8 still names its file (decoding it as text would
// replace those bytes).
std::filesystem::path localFilePath(const QUrl& url) {
#ifdef _WIN32
    return toPath(url.toLocalFile());
#else
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return std::filesystem::path(QByteArray::fromPercentEncoding(encoded).toStdString());
#endif
}

std::string latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

} // namespace zebrin
