// SAVE: the marked stretch as a binary load file, for the address its module was made for where
// the user picks that.
#include "ui/Unit1.h"

#include "export/AtomicFile.h"
#include "export/BinaryLoad.h"
#include "selection/HexCaption.h"
#include "tune/ListedModule.h"
#include "ui/MaskEdit.h"
#include "ui/NumberText.h"
#include "ui/QtText.h"

#include <QDir>

namespace zebrin {

namespace {

QString hexAddress(std::uint16_t address) {
    return QString::fromStdString(hexCaption(address));
}

} // namespace

std::optional<std::uint16_t> TForm1::saveAddress() {
    const auto here = static_cast<std::uint16_t>(selpos & 0xFFFF);
    // Only a stretch that starts at a module's first byte is that module whole.
    const std::optional<CmcModule> module = moduleAt(loaded, viewText(), selpos, &map_);
    if (!module || module->first != selpos || module->address == here)
        return here;
    const QString own = hexAddress(module->address);
    const QString saved = hexAddress(here);
    const int answer = dialogs_->ask(
        this,
        QStringLiteral("This CMC module was made for %1. Saved for %2 it will not play.")
            .arg(own, saved),
        {QStringLiteral("Save for %1").arg(own), QStringLiteral("Save for %1").arg(saved),
         QStringLiteral("Cancel")});
    if (answer == 0)
        return module->address;
    if (answer == 1)
        return here;
    return std::nullopt;
}

// The loaded file's folder, its name without its extensions (and without ".gz" first), the
// address in four hexadecimal digits: a name no shell needs quoted for the "$".
QString TForm1::proposedSaveName(std::uint16_t address) const {
    if (loadedFile_.empty())
        return {};
    std::filesystem::path stem = loadedFile_.filename();
    if (stem.extension() == ".gz")
        stem = stem.stem();
    stem = stem.stem();
    const QString name =
        fromPath(stem) + QLatin1Char('-') + hexAddress(address).mid(1) + QStringLiteral(".cmc");
    return QDir(fromPath(loadedFile_.parent_path())).filePath(name);
}

void TForm1::B_SAVEClick() {
    const std::optional<std::uint16_t> address = saveAddress();
    if (!address)
        return;
    const QString proposal = saveNameProposed_ ? QString() : proposedSaveName(*address);
    saveNameProposed_ = true;
    const std::optional<QString> name = dialogs_->saveFileName(this, proposal);
    if (!name)
        return;
    // The file is created before the song length is read, so that a name no file can have is
    // reported first; whatever stops the save then removes the new file again.
    runAction([&] {
        writeFileAtomically(
            toPath(*name), {},
            [&](std::span<const std::uint8_t>, const FileChunkWriter& writeToFile) {
                const std::int32_t length = strToIntTrimmed(latin1(Edit->maskedText()));
                return writeToFile(binaryLoadFile(loaded, selpos, length, *address));
            });
    });
}

} // namespace zebrin
