// SAVE: the marked stretch as a binary load file, for the address its module was made for where
// the user picks that.
#include "ui/Unit1.h"

#include "common/Error.h"
#include "common/HexCaption.h"
#include "export/AtomicFile.h"
#include "export/BinaryLoad.h"
#include "export/TuneFiles.h"
#include "ui/MaskEdit.h"
#include "ui/NumberText.h"
#include "ui/QtText.h"

#include <QDir>

namespace zebrin {

namespace {

QString hexAddress(AtariAddress address) {
    return QString::fromStdString(hexCaption(address.value));
}

} // namespace

std::optional<AtariAddress> TForm1::saveAddress(const ListedTune& tune) {
    if (!tune.asksBeforeSave())
        return tune.selectionAddress;
    const QString own = hexAddress(tune.module->address);
    const QString saved = hexAddress(tune.selectionAddress);
    const int answer = dialogs_->ask(
        this,
        QStringLiteral("This CMC module was made for %1. Saved for %2 it will not play.")
            .arg(own, saved),
        {QStringLiteral("Save for %1").arg(own), QStringLiteral("Save for %1").arg(saved),
         QStringLiteral("Cancel")});
    if (answer == 0)
        return tune.module->address;
    if (answer == 1)
        return tune.selectionAddress;
    return std::nullopt;
}

// The folder last saved to (else the loaded file's) and the tune file name both front ends give,
// with the variant's extension, cut to the longest name in bytes as the scanner cuts it (the
// address kept); a stretch without a module is named for the file alone.
TForm1::Proposal TForm1::proposedSaveName(const ListedTune& tune, AtariAddress address) const {
    if (loadedFile_.empty())
        return {};
    const std::string stem = tuneStem(loadedFile_);
    const std::string_view extension = variantExtension(tune.variant);
    const std::filesystem::path name = tune.module ? tuneFileName(stem, address, {}, extension)
                                                   : fileNameWithoutAddress(stem, extension);
    const std::filesystem::path folder =
        lastSaveFolder_.empty() ? loadedFile_.parent_path() : lastSaveFolder_;
    return {QDir(fromPath(folder)).filePath(fromPath(name)), folder / name};
}

namespace {

// A name ending in ".sap", in any case: SAVE writes the tune as a SAP file.
bool namesSapFile(const QString& name) {
    return name.endsWith(QStringLiteral(".sap"), Qt::CaseInsensitive);
}

} // namespace

void TForm1::B_SAVEClick() {
    const std::optional<AtariAddress> address = saveAddress(pickedTune());
    if (!address)
        return;
    const Proposal proposal =
        saveNameProposed_ ? Proposal{} : proposedSaveName(pickedTune(), *address);
    saveNameProposed_ = true;
    const std::optional<QString> name = dialogs_->saveFileName(this, proposal.shown);
    if (!name)
        return;
    // The proposal kept as it was is saved under its own bytes, whatever the dialog could show
    // of a name that is not valid in the system's encoding.
    const std::filesystem::path target =
        !proposal.shown.isEmpty() && *name == proposal.shown ? proposal.path : toPath(*name);
    // A SAP file of the module whole, played by the image's routine (or one the user gives), the
    // bytes zebrin-scan --sap writes.
    if (namesSapFile(*name)) {
        runAction([&] {
            if (!pickedTune().module)
                throw noModuleAtEntry();
            if (!ensurePlayer())
                return;
            writeFileAtomically(target, tuneSapFile(*picked_));
            lastSaveFolder_ = target.parent_path();
        });
        return;
    }
    // The file is created before the song length is read, so that a name no file can have is
    // reported first; whatever stops the save then removes the new file again.
    runAction([&] {
        writeFileAtomically(
            target, {}, [&](std::span<const std::uint8_t>, const FileChunkWriter& writeToFile) {
                const std::int32_t length = strToIntTrimmed(latin1(Edit->maskedText()));
                // A module the file holds in several segments, selected whole, is saved as memory
                // held it.
                const ListedTune& tune = pickedTune();
                if (tune.module && tune.module->spread && selpos == tune.module->first.value &&
                    length == tune.moduleLength())
                    return writeToFile(binaryLoadFile(bytesOf(loaded, *tune.module), ImageOffset(0),
                                                      tune.module->length, *address));
                return writeToFile(binaryLoadFile(loaded, ImageOffset(selpos), length, *address));
            });
        lastSaveFolder_ = target.parent_path();
    });
}

} // namespace zebrin
