// The tool's large buffers, each taken in one place that asks here first. A test makes exactly
// that allocation fail, as a full address space would, without depending on how much memory the
// machine happens to have left.
#pragma once

namespace zebrin {

// The image as read, the view text built from it, the viewer's table of where its rows start, the
// positions of the position list (a search's result, or the list grown by an entry), and the text
// of a selection copied to the clipboard.
enum class LargeBuffer { Image, ViewText, ViewerRows, Positions, Clipboard };

// Throws std::bad_alloc when buffers of `kind` are made to fail; otherwise does nothing. Called
// just before the buffer is allocated (or grown), so the failure takes the path of a real one.
void beforeAllocating(LargeBuffer kind);

// For tests: while it lives, buffers of `kind` fail once the first `passing` of them have been
// allocated.
class FailingAllocations {
public:
    explicit FailingAllocations(LargeBuffer kind, int passing = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many buffers were refused so far.
    [[nodiscard]] int refused() const;

private:
    LargeBuffer kind_;
};

} // namespace zebrin
