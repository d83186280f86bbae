/*
 * Builds an entry's tooltip as one sentence that grows clause by clause. Without a module it gives
 * a fixed reason and stops; with one, it starts from the module's address, size and counts and
 * appends a clause for each special condition that holds. The containing file's name comes last,
 * whether or not a module was found.
 */
#include "ui/EntryText.h"

#include "common/HexCaption.h"
#include "tune/ModuleText.h"

#include <QStringList>

namespace zebrin {

namespace {

QString hex(AtariAddress address) {
    return QString::fromStdString(hexCaption(address.value));
}

QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The file of a disk image or archive the entry lies in.
QString inPart(const ListedTune& tune) {
    if (!tune.part)
        return {};
    // Both values go in with one arg() call, so a file name that itself holds "%2" is not filled
    // in by mistake.
    return QStringLiteral("; in %1%2")
        .arg(QString::fromStdString(tune.part->name),
             tune.part->deleted ? QStringLiteral(" (deleted)") : QString());
}

// What a module found by its structure says of itself in place of a signature.
QString textOf(const ListedTune& tune) {
    // Needs tune.module to be set; describe() calls this only after it has ruled out an empty one.
    const std::optional<std::string> text = moduleTextOf(tune.image, *tune.module);
    if (!text)
        return QStringLiteral("; text overwritten");
    return QStringLiteral("; text \"%1\"")
        .arg(QString::fromLatin1(text->data(), static_cast<qsizetype>(text->size())));
}

QString describe(const ListedTune& tune) {
    if (!tune.signature && !tune.module)
        return QStringLiteral("No \"cmc \" signature lies here");
    if (!tune.module) {
        if (tune.routineText)
            return QStringLiteral("CMC replay routine at %1").arg(hex(tune.routineText->address));
        return QStringLiteral("The \"cmc \" signature lies here, but no CMC module does");
    }
    const CmcModule& m = *tune.module;
    const std::string_view variant = variantTitle(tune.variant);
    // Each arg() call fills the lowest numbered places still open, so the chain must keep the
    // order of the numbers.
    QString text =
        QStringLiteral("%1 module made for %2, %3 bytes, tempo %4, %5, %6")
            .arg(QLatin1String(variant.data(), static_cast<qsizetype>(variant.size())),
                 hex(m.address))
            .arg(m.length)
            .arg(m.tempo)
            .arg(counted(m.patterns, "pattern", "patterns"), counted(m.songs, "song", "songs"));
    // DMC's rate goes with its name; any other is told.
    if (tune.fastplay && tune.variant != CmcVariant::Dmc)
        text += QStringLiteral("; played every %1 scanlines").arg(*tune.fastplay);
    // A module without a signature can only be described by what its text area holds now.
    if (!tune.signature)
        text += textOf(tune);
    if (m.spread)
        text += QStringLiteral("; its patterns in the file's later segments, saved as memory held "
                               "them");
    if (tune.selectionAddress != m.address)
        text += QStringLiteral("; saved here as %1").arg(hex(tune.selectionAddress));
    if (!m.complete()) {
        QStringList missing;
        // The index of a flag is the pattern's number: flags 12 and 13 set give "patterns 12, 13".
        for (std::size_t k = 0; k < m.incomplete.size(); ++k)
            if (m.incomplete[k])
                missing << QString::number(k);
        text +=
            QStringLiteral("; incomplete: the song plays %1 %2, not all here")
                .arg(missing.size() == 1 ? QStringLiteral("pattern") : QStringLiteral("patterns"),
                     missing.join(QStringLiteral(", ")));
    }
    return text;
}

} // namespace

QString entryToolTip(const ListedTune& tune) {
    return describe(tune) + inPart(tune);
}

} // namespace zebrin
