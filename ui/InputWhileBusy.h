// While the window works inside a handler (a load, a search), it repaints but takes no input: a
// click or a key made then is dropped, so it neither starts an action inside the work nor runs
// once the work is over.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace zebrin {

class InputWhileBusy : public QObject {
public:
    InputWhileBusy() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputWhileBusy() override {
        // What arrived since the work last handled events is dropped too.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(this);
    }
    InputWhileBusy(const InputWhileBusy&) = delete;
    InputWhileBusy& operator=(const InputWhileBusy&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->isInputEvent() || QObject::eventFilter(watched, event);
    }
};

} // namespace zebrin
