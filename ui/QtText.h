// Text between Qt and the core: file names as paths (on POSIX systems a name is bytes in the
// locale's encoding, which QFile turns into text and back), and a field's text as the core
// reads it.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <string>

namespace zebrin {

[[nodiscard]] std::filesystem::path toPath(const QString& name);
[[nodiscard]] QString fromPath(const std::filesystem::path& path);

// The file a local file URL names, its bytes taken as they are.
[[nodiscard]] std::filesystem::path localFilePath(const QUrl& url);

// A field's text as Latin-1 bytes, which is what the fields can hold.
[[nodiscard]] std::string latin1(const QString& text);

} // namespace zebrin
