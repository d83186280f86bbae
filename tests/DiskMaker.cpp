/*
 * Lays files one after another on a blank disk, each starting behind the last sector of the one
 * before, and returns the result as an ATR image.
 */
#include "DiskMaker.h"

namespace zebrin::test {

std::vector<std::uint8_t> makeDos2Disk(const std::vector<DiskFile>& files) {
    MadeDisk disk(720, 128);
    int from = 4;
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
        const std::vector<int> sectors = disk.run(from, files[slot].bytes);
        disk.put(static_cast<int>(slot), files[slot].name, files[slot].bytes, sectors);
        from = sectors.back() + 1;
    }
    return disk.atr();
}

std::vector<std::uint8_t> largeDos2Disk(int files, std::size_t bytesEach) {
    MadeDisk disk(65535, 256);
    // The first sector behind the VTOC and the directory, which take 360 to 368.
    int from = 369;
    for (int slot = 0; slot < files; ++slot) {
        const std::vector<std::uint8_t> bytes(bytesEach, static_cast<std::uint8_t>(slot));
        const std::vector<int> sectors = disk.run(from, bytes);
        std::string name = "F";
        name += std::to_string(slot);
        name += ".DAT";
        // Sector numbers here pass 1023, the most a 10-bit link can hold, hence the long links.
        disk.put(slot, name, bytes, sectors, 0x46, kDos2Directory, true);
        from = sectors.back() + 1;
    }
    return disk.atr();
}

} // namespace zebrin::test
