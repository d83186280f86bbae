/*
 * Takes the inputs one after another on a single thread: each is read under a memory lease, taken
 * apart if it is a container, and printed as one row a member, or as one row for the file itself.
 * A failing input is logged and the loop goes on to the next.
 */
#include "scan/Members.h"

#include "common/Error.h"
#include "containers/Container.h"
#include "image/ReadErrors.h"
#include "scan/FileScan.h"
#include "scan/ImageFile.h"
#include "scan/MemoryBudget.h"
#include "scan/NameText.h"

#include <new>

namespace zebrin::scan {

namespace {

void line(std::ostream& out, std::size_t size, std::string_view kind, bool deleted,
          const std::string& name) {
    out << size << '\t' << kind << '\t' << (deleted ? "deleted" : "-") << '\t' << escapedName(name)
        << '\n';
}

} // namespace

int listMembers(const std::vector<Input>& inputs, std::ostream& out, std::ostream& log) {
    int status = 0;
    MemoryBudget budget(MemoryBudget::forThisMachine(1));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        // Must come before any hold: a job later than the oldest waits when the budget is full,
        // and with no other thread to give memory back, input 1 would wait forever while the
        // oldest was still 0.
        budget.setOldest(i);
        MemoryBudget::Lease lease(budget, i);
        try {
            if (input.error)
                throw Error(*input.error);
            const ImageFile file = readImageFile(input.path, Reading::Unpacked, 1, lease);
            // The lease still counts the file's bytes here, and the members' bytes are added on
            // top.
            const std::optional<Unpacked> unpacked = unpackHeld(file.image, lease);
            // A container that gives nothing is the file it is, as a scan takes it.
            if (!unpacked || unpacked->members.empty())
                line(out, file.image.size(), "-", false, input.shown);
            else
                for (const Member& m : unpacked->members)
                    line(out, m.bytes.size(), containerName(m.container), m.deleted,
                         input.shown + '/' + memberName(m));
            // Notes are logged even when no member came out, and leave the exit status alone.
            if (unpacked)
                for (const std::string& note : unpacked->notes)
                    sayAbout(log, input.shown, note);
        } catch (const Error& e) {
            sayAbout(log, input.shown, e.what());
            status = 2;
        } catch (const std::bad_alloc&) {
            // readImageFile turns its own failed allocations into Error, so this catches those
            // made later, in unpacking or building names.
            sayAbout(log, input.shown, outOfMemory().what());
            status = 2;
        }
    }
    return status;
}

} // namespace zebrin::scan
