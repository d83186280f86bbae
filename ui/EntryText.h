// What the window says of an entry of the position list: the tooltip of its module, or why no
// module lies there.
#pragma once

#include "tune/ListedTune.h"

#include <QString>

namespace zebrin {

// "CMC module made for $5000, 1543 bytes, tempo 6, 12 patterns, 2 songs" (CM3, CMR, DMC or CMS
// in place of CMC for those), with "; played every 104 scanlines" where the tune is played at a
// rate of its own but DMC's, "; saved here as $1234" where SAVE would put the module elsewhere and
// "; incomplete: the song plays patterns 12, 13, not all here" where the image lacks bytes its song
// plays; or why no module is there ("CMC replay routine at $0500" where the signature is a
// routine's own text); "; in GAME.ATR/TUNE.CMC" after it where the entry lies in a file of a disk
// image or archive.
[[nodiscard]] QString entryToolTip(const ListedTune& tune);

} // namespace zebrin
