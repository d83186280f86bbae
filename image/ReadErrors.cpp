/*
 * Builds the errors of reading an image and tests a stream for its end.
 */
#include "image/ReadErrors.h"

#include "common/FileError.h"

#include <cerrno>

namespace zebrin {

Error tooLarge() {
    return Error("The file is too large to load as an image (at most 2 GiB)");
}
Error outOfMemory() {
    return Error("Not enough memory to load this file");
}
Error changedWhileRead() {
    return Error("The file changed while it was being read");
}

Error readError() {
    // Errno speaks for the read only where it was cleared beforehand, as atEnd does.
    return errno != 0 ? lastFileError() : Error("I/O error 0");
}

bool atEnd(std::FILE* f) {
    errno = 0;
    const int c = std::fgetc(f);
    if (c != EOF) {
        std::ungetc(c, f);
        return false;
    }
    // EOF also stands for a failed read.
    if (std::ferror(f))
        throw readError();
    return true;
}

} // namespace zebrin
