#include "ui/AudioOutput.h"

#include "play/SapRenderer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QObject>

namespace zebrin {

bool sinkLost(QAudio::State state, QAudio::Error error) {
    // The sink stops with an error of its own only: the server or the device failed it.
    return state == QAudio::StoppedState && error != QAudio::NoError;
}

bool outputGone(const QByteArray& playedOn, const QByteArray& defaultNow,
                const QList<QByteArray>& listed) {
    return !listed.contains(playedOn) || defaultNow != playedOn;
}

QtAudioOutput::QtAudioOutput() : events_(std::make_unique<QObject>()) {}

QtAudioOutput::~QtAudioOutput() {
    stop();
}

bool QtAudioOutput::start(QIODevice* source) {
    stop();
    watchDevices();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(source);
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        sink_.reset();
        return false;
    }
    device_ = device.id();
    ++played_;
    // Bound once it plays: a sink that fails at once says so within start(), told above.
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, events_.get(),
                     [this](QAudio::State state) {
                         if (sink_ && sinkLost(state, sink_->error()))
                             lose();
                     });
    return true;
}

void QtAudioOutput::stop() {
    if (sink_) {
        QObject::disconnect(sink_.get(), nullptr, events_.get(), nullptr);
        sink_->stop();
        sink_.reset();
    }
}

void QtAudioOutput::watchDevices() {
    // From the first PLAY on: the media backend loads no earlier than it is needed.
    if (devices_)
        return;
    devices_ = std::make_unique<QMediaDevices>();
    QObject::connect(devices_.get(), &QMediaDevices::audioOutputsChanged, events_.get(), [this] {
        if (!sink_)
            return;
        QList<QByteArray> listed;
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            listed << device.id();
        if (outputGone(device_, QMediaDevices::defaultAudioOutput().id(), listed))
            lose();
    });
}

void QtAudioOutput::lose() {
    // Not within the sink's own signal: the sink goes once that has returned. A stop() or a new
    // start() by then leaves nothing to lose.
    const unsigned long long lost = played_;
    QMetaObject::invokeMethod(
        events_.get(),
        [this, lost] {
            if (!sink_ || played_ != lost)
                return;
            stop();
            reportLost();
        },
        Qt::QueuedConnection);
}

} // namespace zebrin
