// The probes' measure of the window's pauses: the largest gap between the times marked (each
// paint, as an event filter, or whatever the probe marks), and how many there were.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>

namespace zebrin::tools {

class Gaps : public QObject {
public:
    explicit Gaps(const QElapsedTimer& clock) : clock_(clock) {}
    void mark() {
        const qint64 now = clock_.nsecsElapsed();
        if (last_ >= 0)
            longest_ = std::max(longest_, now - last_);
        last_ = now;
        ++count_;
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }
    long count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            mark();
        return false;
    }

private:
    const QElapsedTimer& clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
    long count_ = 0;
};

} // namespace zebrin::tools
