#include "platform/winmm.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/internal.h"
#include "platform/qt/wavedecoder.h"
#include "platform/wave.h"

namespace platform {

namespace {

// What the decoders' threads share with the toolkit's. Each decoder holds it, so it outlives the
// toolkit for one that is still running, or never returns.
struct Handoff {
    std::mutex lock;
    QObject* receiver = nullptr;   // the toolkit's application, while sounds may start
    uint64_t newest = 0;           // the generation of the sound last asked for
};
const std::shared_ptr<Handoff>& Shared() {
    static const auto handoff = std::make_shared<Handoff>();
    return handoff;
}

struct Playing {
    sound::DecodedWave wave;
    QByteArray bytes;   // over the wave's samples, not a copy
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QAudioSink> sink;
};
Playing& Current() {
    static Playing playing;
    return playing;
}

void Stop() {
    Playing& p = Current();
    if (p.sink) p.sink->stop();
    p.sink.reset();
    p.buffer.reset();
    p.bytes.clear();
    p.wave = {};
}

// On the toolkit's thread, once a decoder has finished.
void Start(uint64_t generation, sound::DecodedWave&& wave) {
    {
        std::lock_guard hold(Shared()->lock);
        if (generation != Shared()->newest) return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(wave.rate);
    format.setChannelCount(wave.channels);
    format.setSampleFormat(wave.floating ? QAudioFormat::Float : QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) return;
    Playing& p = Current();
    p.wave = std::move(wave);
    p.bytes = QByteArray::fromRawData(p.wave.samples.data(), qsizetype(p.wave.samples.size()));
    p.buffer = std::make_unique<QBuffer>(&p.bytes);
    p.buffer->open(QIODevice::ReadOnly);
    p.sink = std::make_unique<QAudioSink>(device, format);
    QObject::connect(p.sink.get(), &QAudioSink::stateChanged, p.sink.get(), [sink = p.sink.get()](QAudio::State state) {
        // Played to its end: let the device go, unless a newer sound has taken its place.
        if (state == QAudio::IdleState)
            QMetaObject::invokeMethod(sink, [sink] { if (Current().sink.get() == sink) Stop(); }, Qt::QueuedConnection);
    });
    p.sink->start(p.buffer.get());
}

// On a thread of its own: a decoder that loops on an image costs this thread, not the caller's.
void Decode(std::shared_ptr<Handoff> handoff, uint64_t generation, std::string image, std::function<void()> first) {
    if (first) first();
    auto wave = sound::DecodeWave(image);
    if (!wave) return;
    std::lock_guard hold(handoff->lock);
    if (!handoff->receiver || generation != handoff->newest) return;
    QMetaObject::invokeMethod(handoff->receiver, [generation, wave = std::make_shared<sound::DecodedWave>(std::move(*wave))] {
        Start(generation, std::move(*wave));
    }, Qt::QueuedConnection);
}

}  // namespace

namespace internal {
void StopSound() {
    {
        std::lock_guard hold(Shared()->lock);
        Shared()->receiver = nullptr;
        ++Shared()->newest;
    }
    Stop();
}
}  // namespace internal

int internal::PlayWave(const CheckedWave& wave) {
    internal::StartToolkit();
    Stop();
    uint64_t generation;
    {
        std::lock_guard hold(Shared()->lock);
        Shared()->receiver = QCoreApplication::instance();
        generation = ++Shared()->newest;
    }
    try {
        std::thread(Decode, Shared(), generation, BareWave(wave), internal::Program().decodeHook).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    // Asked for after the decoder starts, since the first asking connects to the sound server.
    return !QMediaDevices::defaultAudioOutput().isNull();
}

}  // namespace platform
