// Plays tones through modSPRITE one after another, for sound_test.py to record.
// Each argument is FREQ:SECONDS[:FORMAT[:LENGTH]]: a sine of FREQ Hz lasting LENGTH seconds
// (SECONDS unless given), after which the driver waits SECONDS before the next argument, so a
// tone longer than its slot is still playing when the next one starts. On Windows the formats are
// those the system plays; on both, "lying" is PCM 16 whose header claims ten times the samples it holds.
// Each line it prints says how long the call held it and, on Linux, its threads and memory then.
#ifndef _WIN32
#include <sndfile.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#endif
#include <algorithm>
#include <bit>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/application.h"
#include "platform/program.h"
#include "sprite/modSPRITE.h"

namespace {

constexpr int kRate = 44100;

std::vector<float> Sine(double frequency, double seconds) {
    std::vector<float> samples(std::size_t(std::lround(seconds * kRate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate));
    return samples;
}

#ifdef _WIN32
enum Subtype { Pcm8, Pcm16, Float, Lying };
const std::map<std::string, int> kSubtypes = {{"pcm8", Pcm8}, {"pcm16", Pcm16}, {"float", Float}, {"lying", Lying}};

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
}

// A mono RIFF WAVE image, written by hand: Debian has no Windows build of libsndfile.
std::string Tone(double frequency, double seconds, int subtype) {
    const std::vector<float> samples = Sine(frequency, seconds);
    const int width = subtype == Pcm8 ? 1 : subtype == Float ? 4 : 2;
    std::string data;
    for (float x : samples) {
        if (subtype == Pcm8) data += char(std::lround(x * 127) + 128);
        else if (subtype == Float) Put(data, std::bit_cast<uint32_t>(x), 4);
        else Put(data, uint32_t(uint16_t(int16_t(std::lround(x * 32767)))), 2);
    }
    const uint32_t claimed = uint32_t(data.size()) * (subtype == Lying ? 10 : 1);
    std::string image = "RIFF";
    Put(image, 36 + claimed, 4);
    image += "WAVEfmt ";
    Put(image, 16, 4);
    Put(image, subtype == Float ? 3 : 1, 2);
    Put(image, 1, 2);
    Put(image, kRate, 4);
    Put(image, uint32_t(kRate * width), 4);
    Put(image, uint32_t(width), 2);
    Put(image, uint32_t(8 * width), 2);
    image += "data";
    Put(image, claimed, 4);
    return image + data;
}

std::string Usage() { return {}; }
#else
constexpr int kLying = 0;   // PCM 16 whose header claims ten times the samples it holds
const std::map<std::string, int> kSubtypes = {
    {"pcm16", SF_FORMAT_PCM_16}, {"pcm8", SF_FORMAT_PCM_U8},  {"pcm24", SF_FORMAT_PCM_24},
    {"pcm32", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT},  {"ulaw", SF_FORMAT_ULAW},
    {"alaw", SF_FORMAT_ALAW},    {"imaadpcm", SF_FORMAT_IMA_ADPCM}, {"gsm", SF_FORMAT_GSM610},
    {"lying", kLying},
};

void PutAt(std::string& out, std::size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = char(value >> (8 * i) & 0xFF);
}

// libsndfile writes the header last and seeks back to it, so the image is a seekable buffer.
struct Buffer {
    std::string bytes;
    sf_count_t position = 0;

    static Buffer& Of(void* user) { return *static_cast<Buffer*>(user); }
    static sf_count_t Length(void* user) { return sf_count_t(Of(user).bytes.size()); }
    static sf_count_t Tell(void* user) { return Of(user).position; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        Buffer& b = Of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? b.position : sf_count_t(b.bytes.size());
        if (base + offset < 0) return -1;
        return b.position = base + offset;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        Buffer& b = Of(user);
        const sf_count_t n = std::clamp(sf_count_t(b.bytes.size()) - b.position, sf_count_t(0), count);
        std::memcpy(out, b.bytes.data() + b.position, std::size_t(n));
        b.position += n;
        return n;
    }
    static sf_count_t Write(const void* in, sf_count_t count, void* user) {
        Buffer& b = Of(user);
        if (b.position + count > sf_count_t(b.bytes.size())) b.bytes.resize(std::size_t(b.position + count));
        std::memcpy(b.bytes.data() + b.position, in, std::size_t(count));
        b.position += count;
        return count;
    }
};

std::string Tone(double frequency, double seconds, int subtype) {
    Buffer buffer;
    SF_VIRTUAL_IO io{&Buffer::Length, &Buffer::Seek, &Buffer::Read, &Buffer::Write, &Buffer::Tell};
    SF_INFO info{.samplerate = kRate, .channels = 1, .format = SF_FORMAT_WAV | (subtype == kLying ? SF_FORMAT_PCM_16 : subtype)};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    if (!file) {
        std::fprintf(stderr, "playwave: cannot make the image: %s\n", sf_strerror(nullptr));
        std::exit(2);
    }
    const std::vector<float> samples = Sine(frequency, seconds);
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    std::string& image = buffer.bytes;
    if (subtype == kLying) {
        const std::size_t data = image.find("data");
        const uint32_t claimed = uint32_t(image.size() - data - 8) * 10;
        PutAt(image, data + 4, claimed);
        PutAt(image, 4, uint32_t(data) + claimed);
    }
    return std::move(image);
}

// Threads, resident and peak resident kB, as the kernel counts them.
std::string Usage() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return {};
    std::string usage;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        for (const char* field : {"Threads:", "VmRSS:", "VmHWM:"})
            if (std::strncmp(line, field, std::strlen(field)) == 0) {
                std::string value = line + std::strlen(field);
                value.erase(0, value.find_first_not_of(" \t"));
                value.erase(value.find_last_not_of(" \tkB\n") + 1);
                usage += std::string(" ") + field + value;
            }
    std::fclose(status);
    return usage;
}
#endif

struct Request {
    double frequency = 0, seconds = 0, length = 0;
    std::string format = "pcm16";
};

bool Positive(std::string_view text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool Parse(std::string_view text, Request& r) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t colon = text.find(':', at);
        fields.push_back(text.substr(at, colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    if (fields.size() < 2 || fields.size() > 4) return false;
    if (fields.size() > 2) r.format = fields[2];
    if (!Positive(fields[0], r.frequency) || !Positive(fields[1], r.seconds) || !kSubtypes.contains(r.format)) return false;
    r.length = r.seconds;
    return fields.size() < 4 || Positive(fields[3], r.length);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Request> requests(std::size_t(std::max(argc - 1, 0)));
    for (int i = 1; i < argc; ++i)
        if (!Parse(argv[i], requests[std::size_t(i - 1)])) {
            std::fprintf(stderr, "playwave: expected FREQ:SECONDS[:FORMAT[:LENGTH]], got \"%s\"\n", argv[i]);
            return 2;
        }

#ifndef _WIN32
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    platform::Application app(argc, argv);
    // A burst repeats its request: the tone is made once, each call is given a fresh copy.
    std::map<std::tuple<double, double, std::string>, std::string> made;
    for (const Request& r : requests) {
        const auto key = std::tuple(r.frequency, r.length, r.format);
        if (!made.contains(key)) made = {{key, Tone(r.frequency, r.length, kSubtypes.at(r.format))}};
        std::string image = made.at(key);
        const auto start = std::chrono::steady_clock::now();
        modSPRITE::PlayWaveFromMemory(image);
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("started %g Hz %s in %lld us%s\n", r.frequency, r.format.c_str(),
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()),
                    Usage().c_str());
        std::fflush(stdout);
        // What the player still needs it must have copied: scribble over ours and let it go.
        std::fill(image.begin(), image.end(), '\xA5');
        std::string().swap(image);

        const std::chrono::milliseconds slot(std::lround(r.seconds * 1000));
#ifdef _WIN32
        // The system's player needs no message loop.
        std::this_thread::sleep_for(slot);
#else
        // The first sound that starts starts the toolkit; a refused one leaves no loop to run.
        if (!QCoreApplication::instance()) {
            std::this_thread::sleep_for(slot);
            continue;
        }
        QEventLoop loop;
        QTimer::singleShot(slot, &loop, &QEventLoop::quit);
        loop.exec();
#endif
    }
    std::printf("ended%s\n", Usage().c_str());
    std::fflush(stdout);
    // Ends as the platform's programs do: Qt Multimedia's sound server thread can trip over its own
    // teardown among the static destructors.
    platform::End(0);
}
