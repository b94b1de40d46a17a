// SPDX-License-Identifier: MIT
// Decoding the alarm sound, and the alarm tone that stands in for a sound that cannot serve:
// no sound server is needed.
#include "SoundCheck.h"
#include "platform/linux/sound/AudioSource.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes small WAV files into a temporary directory, opens them by name or from memory, pulls
// frames out of the source with fill and compares them with the sine that was written or with the
// alarm tone. Qt Test runs each _data slot first and then its namesake once for each row. Good
// sounds must come out seamless and without complaint; unusable ones must give the tone and one
// complaint. Rows reuse the same file names, so each run writes or clears its file before opening
// it.
constexpr int Rate = 44100;
constexpr double SineFreq = 441; // 100 samples a cycle at 44.1 kHz
constexpr long long SineFrames = 8800;

// A source's complaints, collected.
struct Complaints {
    std::vector<std::string> lines;
    // The returned function holds a pointer to this object, so declare the Complaints before the
    // source that is given it: the source is then destroyed first.
    Complaint sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Where the chunks of a WAV file that libsndfile wrote sit.
struct WavLayout {
    std::size_t fmt;  // start of the "fmt " chunk
    std::size_t data; // start of the "data" chunk
};

// The offsets are those of the chunk names, and a name that is not found gives npos, which the
// caller must check. A chunk's size sits 4 bytes on and its content 8 bytes on.
WavLayout layoutOf(const std::vector<char>& wav) {
    const std::string text(wav.begin(), wav.end());
    return {text.find("fmt "), text.find("data")};
}

// WAV numbers are little-endian, so the low byte goes first. The caller must keep both bytes
// within the vector, as nothing grows it.
void put16(std::vector<char>& bytes, std::size_t at, unsigned value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

// The low half goes first: 0x7FFFFFFF is stored as FF FF FF 7F.
void put32(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

} // namespace

class TestAudioSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void decodesFormatsSeamlessly_data();
    void decodesFormatsSeamlessly();
    void badSoundsGiveTheAlarmTone_data();
    void badSoundsGiveTheAlarmTone();
    void alarmToneAlternatesTwoPitches();
    void alarmToneImageHoldsTheSameTone();

private:
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    // Removes the directory and the files made in it when the test object goes.
    QTemporaryDir m_dir;
};

void TestAudioSource::decodesFormatsSeamlessly_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("fromMemory");
    QTest::addColumn<double>("tolerance");
    const struct {
        const char* name;
        int format;
        double tolerance;
    } formats[] = {
        {"PCM 8", SF_FORMAT_PCM_U8, 0.01},       {"PCM 16", SF_FORMAT_PCM_16, 1e-4},
        {"PCM 24", SF_FORMAT_PCM_24, 1e-6},      {"PCM 32", SF_FORMAT_PCM_32, 1e-6},
        {"float", SF_FORMAT_FLOAT, 1e-6},        {"double", SF_FORMAT_DOUBLE, 1e-6},
        {"A-law", SF_FORMAT_ALAW, 0.02},         {"u-law", SF_FORMAT_ULAW, 0.02},
        {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 0.2}, {"MS ADPCM", SF_FORMAT_MS_ADPCM, 0.1},
    };
    // The tolerance follows what the encoding loses: an 8-bit step is 1/128, about 0.008, hence
    // 0.01, while a 16-bit step is about 0.00003, well under 1e-4.
    for (const auto& f : formats) {
        QTest::addRow("%s by name", f.name) << f.format << false << f.tolerance;
        QTest::addRow("%s from memory", f.name) << f.format << true << f.tolerance;
    }
}

// Three times round the loop must give the sine with no seam, whatever the encoding.
void TestAudioSource::decodesFormatsSeamlessly() {
    QFETCH(int, format);
    QFETCH(bool, fromMemory);
    QFETCH(double, tolerance);
    const std::string file = path("format.wav");
    // 204 whole cycles of 100 samples, so the last frame runs on into the first and a seam can
    // only come from the source.
    const long long frames = 20400;
    QVERIFY(writeSine(file, SF_FORMAT_WAV | format, Rate, 2, SineFreq, frames));
    // ADPCM pads its last block with silence, which then belongs to the sound.
    SF_INFO info{};
    // Opened just for the frame count, which is the true loop length once padding is counted.
    SNDFILE* probe = sf_open(file.c_str(), SFM_READ, &info);
    QVERIFY(probe);
    sf_close(probe);
    const auto loop = static_cast<std::size_t>(info.frames);
    QVERIFY(loop >= std::size_t(frames));

    Complaints complaints;
    auto source = fromMemory ? openSoundImage(readBytes(file), complaints.sink())
                             : openSoundFile(file, complaints.sink());
    QVERIFY(complaints.lines.empty());
    QVERIFY(!source->playsAlarmTone());
    QCOMPARE(source->rate(), Rate);
    QCOMPARE(source->channels(), 2);

    std::vector<float> out(3 * loop * 2);
    // Odd-sized pieces, as the server asks for them.
    for (std::size_t at = 0; at < out.size() / 2;) {
        // 997 does not divide the loop, so some pieces straddle its end: with 20400 frames, the
        // 21st piece runs from 19940 to 20936. The last piece is whatever is left.
        const std::size_t n = std::min<std::size_t>(997, out.size() / 2 - at);
        source->fill(out.data() + at * 2, n);
        at += n;
    }
    double worst = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const std::size_t t = i % loop;
        // Frames past those written are the encoder's padding, which the sine says nothing about.
        if (t >= std::size_t(frames))
            continue;
        const double want = 0.5 * std::sin(2 * M_PI * SineFreq * double(t) / Rate);
        worst = std::max({worst, std::fabs(out[2 * i] - want), std::fabs(out[2 * i + 1] - want)});
    }
    QVERIFY2(worst < tolerance, qPrintable(QString("worst error %1").arg(worst)));
    // Each time round is the same sound, to the bit.
    QVERIFY(std::equal(out.begin(), out.begin() + long(2 * loop), out.begin() + long(2 * loop)));
    // The line above compares the second round with the first, this one the third; with two
    // channels, a round is 2 * loop floats.
    QVERIFY(std::equal(out.begin(), out.begin() + long(2 * loop), out.begin() + long(4 * loop)));
}

void TestAudioSource::badSoundsGiveTheAlarmTone_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file; "<dir>": a directory
    QTest::addColumn<bool>("fromMemory");
    QTest::addColumn<bool>("tone");

    const std::string good = path("good.wav");
    QVERIFY(writeSine(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, SineFreq, SineFrames));
    const auto wav = readBytes(good);
    const WavLayout at = layoutOf(wav);
    QVERIFY(at.fmt != std::string::npos && at.data != std::string::npos);
    const auto bytes = [](std::vector<char> v) { return QByteArray(v.data(), int(v.size())); };
    // Works on a copy, so each row damages the same good file in one place only.
    const auto patched = [&](std::size_t offset, std::uint32_t value, int width) {
        auto copy = wav;
        width == 2 ? put16(copy, offset, value) : put32(copy, offset, value);
        return bytes(copy);
    };
    // The size must not exceed the file's own.
    const auto cut = [&](std::size_t size) {
        return bytes(std::vector<char>(wav.begin(), wav.begin() + long(size)));
    };
    // A mono sine at 8 kHz: `frames` long, `silent` of them silence first.
    const auto sine = [&](long long frames, double amplitude, long long silent = 0) {
        // Overwritten by each call, which does no harm as the bytes are read back before the next
        // one. A failed write ends the program, since QVERIFY cannot return from a lambda that
        // yields a value.
        const std::string file = path("made.wav");
        if (!writeSine(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 441, frames, amplitude,
                       silent))
            qFatal("cannot write %s", file.c_str());
        return bytes(readBytes(file));
    };

    QTest::newRow("missing file") << QByteArray() << false << true;
    QTest::newRow("directory") << QByteArray("<dir>") << false << true;
    // Empty but not null, so the file is created with nothing in it, unlike the missing one.
    QTest::newRow("empty file") << QByteArray("") << false << true;
    QTest::newRow("not a WAV") << QByteArray("07:00 wake up\n") << false << true;
    QTest::newRow("cut inside the header") << cut(at.fmt + 10) << false << true;
    QTest::newRow("header, no data") << cut(at.data + 8) << false << true;
    // 8 bytes of chunk header and 2 of format tag come before the channel count; the rate follows
    // at 12.
    QTest::newRow("zero channels") << patched(at.fmt + 10, 0, 2) << false << true;
    QTest::newRow("rate 0 Hz") << patched(at.fmt + 12, 0, 4) << false << true;
    QTest::newRow("rate 500 Hz") << patched(at.fmt + 12, 500, 4) << false << true;
    QTest::newRow("rate 2^31-1 Hz") << patched(at.fmt + 12, 0x7FFFFFFF, 4) << false << true;
    QTest::newRow("garbage in memory") << QByteArray(4096, '\x5A') << true << true;
    QTest::newRow("empty memory image") << QByteArray() << true << true;
    // Sounds that would ring as silence, or as a click.
    QTest::newRow("one frame") << sine(1, 0.5) << false << true;
    // 392 frames at 8000 Hz are 49 ms; the 400 of the accepted row below are 50 ms, so the two
    // rows pin the limit from both sides.
    QTest::newRow("49 ms") << sine(392, 0.5) << false << true;
    QTest::newRow("all zeros") << sine(8000, 0.0) << false << true;
    QTest::newRow("all zeros, in memory") << sine(8000, 0.0) << true << true;
    // -60 dBFS is an amplitude of 0.001, which lies between this 0.0009 and the accepted 0.0015.
    QTest::newRow("nothing above -60 dBFS") << sine(8000, 0.0009) << false << true;
    // The total includes the silence: 80000 silent frames are 10 s, then 4000 sound. The accepted
    // row has 79200, or 9.9 s.
    QTest::newRow("silent for the first 10 s") << sine(84000, 0.5, 80000) << false << true;
    // What is there of the sound is still the sound the user chose.
    QTest::newRow("50 ms") << sine(400, 0.5) << false << false;
    QTest::newRow("quiet, but above -60 dBFS") << sine(8000, 0.0015) << false << false;
    QTest::newRow("silent for 9.9 s, then sound") << sine(83200, 0.5, 79200) << false << false;
    // 20000 bytes at 4 a frame leave 5000 of the 8800 frames, about 113 ms.
    QTest::newRow("cut inside the data") << cut(at.data + 8 + 20000) << false << false;
    QTest::newRow("data size says more than there is")
        << patched(at.data + 4, 0x7FFFFFF0, 4) << false << false;
    QTest::newRow("cut inside the data, in memory") << cut(at.data + 8 + 20000) << true << false;
}

void TestAudioSource::badSoundsGiveTheAlarmTone() {
    QFETCH(QByteArray, content);
    QFETCH(bool, fromMemory);
    QFETCH(bool, tone);

    const std::string file = path("bad sound.wav");
    // The row before may have left a file or a directory under this name. Failure is ignored, as
    // there may be nothing to remove.
    std::remove(file.c_str());
    rmdir(file.c_str());
    if (content == "<dir>")
        mkdir(file.c_str(), 0700);
    else if (!content.isNull())
        writeBytes(file, std::vector<char>(content.begin(), content.end()));

    Complaints complaints;
    auto source = fromMemory ? openSoundImage(std::vector<char>(content.begin(), content.end()),
                                              complaints.sink())
                             : openSoundFile(file, complaints.sink());
    QCOMPARE(source->playsAlarmTone(), tone);
    if (!tone) {
        QVERIFY(complaints.lines.empty());
        return;
    }
    // Also guards front() below, since QCOMPARE leaves the test when the count differs.
    QCOMPARE(complaints.lines.size(), std::size_t(1));
    const std::string& said = complaints.lines.front();
    QVERIFY2(said.find(fromMemory ? "in memory" : file) != std::string::npos, said.c_str());
    std::vector<float> out(std::size_t(source->rate()) * source->channels());
    source->fill(out.data(), std::size_t(source->rate()));
    QVERIFY(peak(out) > 0.3f);
}

void TestAudioSource::alarmToneAlternatesTwoPitches() {
    for (int rate : {8000, 44100, 48000}) {
        auto tone = makeAlarmTone(rate, 1);
        // Two seconds of one channel, so floats and frames are the same number here.
        std::vector<float> second(std::size_t(rate) * 2);
        tone->fill(second.data(), second.size());
        const std::vector<float> first(second.begin(), second.begin() + rate);
        // Beeps, then a pause, a second round
        QVERIFY(amplitudeAt(first, AlarmToneHigh, rate) > 0.05);
        QVERIFY(amplitudeAt(first, AlarmToneLow, rate) > 0.05);
        // The last quarter of the second must be exact silence, not merely faint.
        QCOMPARE(peak(std::vector<float>(first.end() - rate / 4, first.end())), 0.0f);
        // The pattern repeats each second to the bit, at each of the three rates.
        QVERIFY(std::equal(first.begin(), first.end(), second.begin() + rate));
    }
}

// The image is what players that take only WAV files ring; libsndfile must read it as the tone.
void TestAudioSource::alarmToneImageHoldsTheSameTone() {
    auto image = openSoundImage(alarmToneWav(), {});
    // Without this, an image that was refused would be replaced by the tone, and the comparison
    // below would set the tone against itself.
    QVERIFY(!image->playsAlarmTone());
    QCOMPARE(image->rate(), AlarmToneRate);
    QCOMPARE(image->channels(), 1);
    auto tone = makeAlarmTone(AlarmToneRate, 1);
    // Two rounds: the image loops as the tone does.
    std::vector<float> fromImage(std::size_t(AlarmToneRate) * 2), fromTone(fromImage.size());
    image->fill(fromImage.data(), fromImage.size());
    tone->fill(fromTone.data(), fromTone.size());
    // 1/16384 is two steps of a 16-bit sample, which leaves room for rounding but not for a shift
    // or a change of level.
    for (std::size_t i = 0; i < fromImage.size(); ++i)
        QVERIFY2(std::fabs(fromImage[i] - fromTone[i]) < 1.0f / 16384,
                 qPrintable(QString::number(i)));
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAudioSource)
#include "tst_audiosource.moc"
