#include "platform/winmm.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>

#include "platform/internal.h"
#include "platform/wavedecoder.h"
#include "platform/wavestream.h"
#include "platform/wave.h"

namespace platform {

namespace {

struct Job {
    uint64_t generation = 0;
    std::string image;
    std::function<void()> first;
    std::stop_source stop;
};

// What the decoder's thread shares with the toolkit's. The decoder holds it, so it outlives the
// toolkit while the decoder waits or is still at work.
struct Handoff {
    std::mutex lock;
    std::condition_variable asked;
    QObject* receiver = nullptr;   // the toolkit's application, while sounds may start
    uint64_t newest = 0;           // the generation of the sound last asked for
    std::optional<Job> next;       // a sound asked for that the decoder has not taken yet
    std::stop_source decoding;     // the one it has
    bool running = false;
};
const std::shared_ptr<Handoff>& Shared() {
    static const auto handoff = std::make_shared<Handoff>();
    return handoff;
}

// The sink pulls from the stream; when it found nothing, the decoder's next step calls it back.
class StreamDevice : public QIODevice {
public:
    explicit StreamDevice(std::shared_ptr<sound::WaveStream> stream) : stream(std::move(stream)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        this->stream->OnRefill([this] { QMetaObject::invokeMethod(this, [this] { emit readyRead(); }, Qt::QueuedConnection); });
    }
    ~StreamDevice() override { stream->OnRefill(nullptr); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return stream->Drained(); }
    qint64 bytesAvailable() const override { return qint64(stream->Buffered()); }

private:
    qint64 readData(char* data, qint64 size) override { return qint64(stream->Take(data, std::size_t(size))); }
    qint64 writeData(const char*, qint64) override { return -1; }
    std::shared_ptr<sound::WaveStream> stream;
};

struct Playing {
    std::shared_ptr<sound::WaveStream> stream;
    std::unique_ptr<StreamDevice> device;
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
    p.device.reset();
    if (p.stream) p.stream->Stop();
    p.stream.reset();
}

// On the toolkit's thread, once the decoder has opened the image.
void Start(uint64_t generation, std::shared_ptr<sound::WaveStream> stream) {
    {
        std::lock_guard hold(Shared()->lock);
        if (generation != Shared()->newest) return stream->Stop();
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(stream->Rate());
    format.setChannelCount(stream->Channels());
    format.setSampleFormat(stream->Floating() ? QAudioFormat::Float : QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) return stream->Stop();
    Playing& p = Current();
    p.stream = std::move(stream);
    p.device = std::make_unique<StreamDevice>(p.stream);
    p.sink = std::make_unique<QAudioSink>(device, format);
    QObject::connect(p.sink.get(), &QAudioSink::stateChanged, p.sink.get(), [sink = p.sink.get()](QAudio::State state) {
        // Played to its end: let the device go, unless a newer sound has taken its place. Idle with
        // frames still to come is the decoder falling behind, which its next step mends.
        if (state == QAudio::IdleState && sink->error() == QAudio::NoError)
            QMetaObject::invokeMethod(sink, [sink] { if (Current().sink.get() == sink) Stop(); }, Qt::QueuedConnection);
    });
    p.sink->start(p.device.get());
}

// One job at a time, on the decoder's thread: a codec that loops on an image costs this thread, not
// the caller's, and a newer sound stops it at its next read of the image.
void Decode(Job job) {
    if (job.first) job.first();
    auto decoder = sound::WaveDecoder::Open(std::move(job.image), job.stop.get_token());
    if (!decoder) return;
    auto stream = std::make_shared<sound::WaveStream>(std::move(decoder), job.stop);
    // Full before the sink opens, so that a sound shorter than the bound is whole to the sink,
    // which sizes its prebuffering by what is there.
    while (stream->Step()) {
    }
    {
        std::lock_guard hold(Shared()->lock);
        if (!Shared()->receiver || job.generation != Shared()->newest) return;
        QMetaObject::invokeMethod(Shared()->receiver, [generation = job.generation, stream] {
            Start(generation, stream);
        }, Qt::QueuedConnection);
    }
    while (stream->WaitForRoom()) stream->Step();
}

void Decoder(std::shared_ptr<Handoff> handoff) {
    for (;;) {
        Job job;
        {
            std::unique_lock hold(handoff->lock);
            handoff->asked.wait(hold, [&] { return handoff->next.has_value(); });
            job = std::move(*handoff->next);
            handoff->next.reset();
            handoff->decoding = job.stop;
        }
        Decode(std::move(job));
    }
}

}  // namespace

namespace internal {
void StopSound() {
    {
        std::lock_guard hold(Shared()->lock);
        Shared()->receiver = nullptr;
        ++Shared()->newest;
        Shared()->next.reset();
        Shared()->decoding.request_stop();
    }
    Stop();
}
}  // namespace internal

int internal::PlayWave(const CheckedWave& wave) {
    internal::Program().stopSound = StopSound;
    internal::StartToolkit();
    Stop();
    Job job{.image = BareWave(wave), .first = internal::Program().decodeHook};
    {
        std::lock_guard hold(Shared()->lock);
        Shared()->receiver = QCoreApplication::instance();
        job.generation = ++Shared()->newest;
        Shared()->decoding.request_stop();
        // A sound not yet begun is replaced, and its image goes with it.
        Shared()->next = std::move(job);
        if (!Shared()->running) {
            try {
                std::thread(Decoder, Shared()).detach();
            } catch (const std::system_error&) {
                Shared()->next.reset();
                return 0;
            }
            Shared()->running = true;
        }
    }
    Shared()->asked.notify_one();
    // Asked for after the decoder is asked, since the first asking connects to the sound server.
    return !QMediaDevices::defaultAudioOutput().isNull();
}

}  // namespace platform
