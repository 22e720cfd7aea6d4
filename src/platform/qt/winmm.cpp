#include "platform/winmm.h"

#include <sndfile.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <cstring>
#include <memory>
#include <string>

#include "platform/internal.h"

namespace platform {

namespace {

// Decodes the image as the sink pulls, so starting a long sound costs no more than a short one.
class WaveStream : public QIODevice {
public:
    explicit WaveStream(std::string_view sound) : image(sound) {}
    ~WaveStream() override {
        if (file) sf_close(file);
    }

    bool Open() {
        SF_VIRTUAL_IO io{&Length, &Seek, &ReadBytes, &WriteBytes, &Tell};
        file = sf_open_virtual(&io, SFM_READ, &info, this);
        if (!file) return false;
        // Float samples play as float: read as integers they would want scaling, which costs a
        // pass over the whole sound before it can start.
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        return info.channels > 0 && info.samplerate > 0 && QIODevice::open(QIODevice::ReadOnly);
    }
    QAudioFormat Format() const {
        QAudioFormat format;
        format.setSampleRate(info.samplerate);
        format.setChannelCount(info.channels);
        format.setSampleFormat(floating ? QAudioFormat::Float : QAudioFormat::Int16);
        return format;
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override {
        const qint64 frameBytes = qint64(floating ? sizeof(float) : sizeof(short)) * info.channels;
        const sf_count_t frames = size / frameBytes;
        return frameBytes * (floating ? sf_readf_float(file, reinterpret_cast<float*>(data), frames)
                                      : sf_readf_short(file, reinterpret_cast<short*>(data), frames));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static WaveStream& Of(void* user) { return *static_cast<WaveStream*>(user); }
    static sf_count_t Length(void* user) { return sf_count_t(Of(user).image.size()); }
    static sf_count_t Tell(void* user) { return Of(user).position; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        WaveStream& s = Of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : sf_count_t(s.image.size());
        if (base + offset < 0 || base + offset > sf_count_t(s.image.size())) return -1;
        return s.position = base + offset;
    }
    static sf_count_t ReadBytes(void* out, sf_count_t count, void* user) {
        WaveStream& s = Of(user);
        const sf_count_t n = std::min(count, sf_count_t(s.image.size()) - s.position);
        std::memcpy(out, s.image.data() + s.position, std::size_t(n));
        s.position += n;
        return n;
    }
    static sf_count_t WriteBytes(const void*, sf_count_t, void*) { return 0; }

    const std::string image;   // the player's own copy
    sf_count_t position = 0;
    SF_INFO info{};
    SNDFILE* file = nullptr;
    bool floating = false;
};

struct Playing {
    std::unique_ptr<WaveStream> stream;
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
    p.stream.reset();
}

}  // namespace

namespace internal {
void StopSound() { Stop(); }
}  // namespace internal

int sndPlaySoundA(std::string_view sound, uint32_t flags) {
    if (const auto& hook = internal::Program().soundHook) return hook(sound, flags);
    if (flags != (SND_ASYNC | SND_MEMORY)) return 0;
    Stop();
    auto stream = std::make_unique<WaveStream>(sound);
    if (!stream->Open()) return 0;
    internal::StartToolkit();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return 0;
    const QAudioFormat format = stream->Format();
    if (!device.isFormatSupported(format)) return 0;
    Playing& p = Current();
    p.sink = std::make_unique<QAudioSink>(device, format);
    p.stream = std::move(stream);
    QObject::connect(p.sink.get(), &QAudioSink::stateChanged, p.sink.get(), [sink = p.sink.get()](QAudio::State state) {
        // Played to its end: let the device go, unless a newer sound has taken its place.
        if (state == QAudio::IdleState)
            QMetaObject::invokeMethod(sink, [sink] { if (Current().sink.get() == sink) Stop(); }, Qt::QueuedConnection);
    });
    p.sink->start(p.stream.get());
    return p.sink->error() == QAudio::NoError;
}

}  // namespace platform
