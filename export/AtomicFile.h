// Writing a file all or nothing: a temporary file beside the target, flushed, then moved into
// place; a link or an existing file at the name handled as the caller asks.
#pragma once

#include "common/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

namespace zebrin {

// Whether an existing file of the target's name is replaced, or kept (the write then fails with
// FileExistsError).
enum class Existing { Replace, Keep };

// Whether a link at the target's name is followed to the file it names (a save chosen by the user
// goes where the link points), or taken as the entry to replace (a name the program made up: no
// file outside the target's folder is ever written).
enum class Links { Follow, Replace };

// The target's name was taken, and Existing::Keep kept it; also when the name appeared while the
// file was being written.
class FileExistsError : public Error {
public:
    FileExistsError();
};

// Writes `bytes` to `path` atomically: a temporary file in the same folder, flushed, then moved
// over the target. On failure the temporary file is removed, an existing target is left as it
// was, and Error carries the file error's text.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         Existing existing = Existing::Replace, Links links = Links::Follow);

// Puts bytes into the open temporary file: all of them, or the error that stopped it.
using FileChunkWriter = std::function<std::error_code(std::span<const std::uint8_t>)>;

// The step that fills the temporary file. The plain overload passes all bytes to
// `writeToFile`; a test passes its own step to fail part-way, the way a full disk does.
using FileWriteStep = std::function<std::error_code(std::span<const std::uint8_t> bytes,
                                                    const FileChunkWriter& writeToFile)>;

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const FileWriteStep& writeStep, Existing existing = Existing::Replace,
                         Links links = Links::Follow);

// Removes every temporary file a write has made and not yet moved into place, and makes every
// write from then on wait for good: for a process about to end on a signal, so that it leaves no
// temporary file behind. Called from any thread but a writing one.
void removeTemporaryFiles();

} // namespace zebrin
