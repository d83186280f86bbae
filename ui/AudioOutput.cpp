#include "ui/AudioOutput.h"

#include "play/SapRenderer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace zebrin {

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput() {
    stop();
}

bool QtAudioOutput::start(QIODevice* source) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(kChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(source);
    if (sink_->error() != QAudio::NoError) {
        sink_.reset();
        return false;
    }
    return true;
}

void QtAudioOutput::stop() {
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
}

} // namespace zebrin
