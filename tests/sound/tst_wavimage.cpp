// SPDX-License-Identifier: MIT
// The WAV image reader that winmm's backend judges a sound with before it plays it: which
// images play nothing, and that no image, however broken, is read past its end. No sound
// server is needed.
#include "SoundCheck.h"
#include "platform/WavImage.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Builds WAV images in memory, well formed or broken on purpose, and checks what WavImage says of
// them. Small helpers nest: sample values become bytes, bytes become chunks, and chunks become a
// RIFF image, with sizes that can be made to lie. WavImage gives two answers, a problem with the
// file's structure and a reason why a readable file would play nothing, and in the table of made
// images no row expects both. Files written by libsndfile check the sample decoding independently
// of these helpers, and a last test damages one image in many ways.
QByteArray le(std::uint32_t value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// A chunk as a file holds it, padded to an even size; `declared` stands in for its true size.
QByteArray chunk(const char* id, const QByteArray& body, qint64 declared = -1) {
    // A negative `declared` means the true size. It is 64 bits wide so that sizes up to 0xFFFFFFFF
    // can be passed without looking negative.
    QByteArray out =
        QByteArray(id, 4) + le(std::uint32_t(declared < 0 ? body.size() : declared), 4);
    out += body;
    // The size field leaves the padding byte out, as RIFF wants. A chunk with a made-up size gets
    // no padding, so a cut one ends exactly where its body does.
    if (body.size() % 2 != 0 && declared < 0)
        out.append('\0');
    return out;
}

QByteArray riff(const QByteArray& chunks) {
    // The RIFF size counts the four bytes of "WAVE" and the chunks, but not the eight bytes before
    // them.
    return "RIFF" + le(std::uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

struct Format {
    // The defaults give two bytes a frame and 16000 bytes a second, the figure behind most lengths
    // in the tables below.
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    int blockAlign = -1;     // -1: channels × bytes a sample
    qint64 bytesPerSec = -1; // -1: rate × block align

    QByteArray body() const {
        // Bits are rounded up to whole bytes for each sample. Formats that pack samples into
        // larger blocks, such as ADPCM, must set the block align themselves.
        const int block = blockAlign >= 0 ? blockAlign : channels * ((bits + 7) / 8);
        return le(tag, 2) + le(channels, 2) + le(rate, 4) +
               le(std::uint32_t(bytesPerSec >= 0 ? bytesPerSec : qint64(rate) * block), 4) +
               le(std::uint32_t(block), 2) + le(bits, 2);
    }
};

// WAVE_FORMAT_EXTENSIBLE around `sub`; `ours` false gives a vendor's own subtype.
QByteArray extensible(Format sub, bool ours = true) {
    // The real tag moves into the first two bytes of the subtype, so it is saved before the outer
    // tag replaces it. `sub` is a copy, and the caller's format stays as it was.
    const std::uint16_t subTag = sub.tag;
    sub.tag = 0xFFFE;
    const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    QByteArray guid = le(subTag, 2) + QByteArray(reinterpret_cast<const char*>(tail), 14);
    if (!ours)
        guid[10] = '\x42';
    // The 22 counts what follows it: 2 bytes of valid bits, 4 of channel mask and 16 of subtype.
    // With the 16 bytes of the plain format and the count itself, the body is 40 bytes.
    return sub.body() + le(22, 2) + le(sub.bits, 2) + le(3, 4) + guid;
}

QByteArray wav(const QByteArray& format, const QByteArray& data, qint64 declared = -1) {
    // Only the data chunk can lie about its size here; the RIFF size still counts the bytes really
    // present.
    return riff(chunk("fmt ", format) + chunk("data", data, declared));
}

// Samples in [-1, 1]: `seconds` of a 440 Hz sine at `amplitude` after `silent` seconds of
// silence, at 8 kHz.
std::vector<double> sine(double seconds, double amplitude = 0.5, double silent = 0) {
    std::vector<double> out(std::size_t(std::lround((silent + seconds) * 8000)));
    for (std::size_t i = std::size_t(std::lround(silent * 8000)); i < out.size(); ++i)
        out[i] = amplitude * std::sin(2 * M_PI * 440 * double(i) / 8000);
    return out;
}

QByteArray pcm(const std::vector<double>& samples, int bytes) {
    QByteArray out;
    for (const double v : samples) {
        if (bytes == 1) {
            out.append(char(std::lround(128 + v * 127)));
        } else {
            // Two bytes a sample give 32767 and three give 8388607. A negative sample goes through
            // a signed 32-bit value, so its low bytes are the two's complement that WAV stores.
            const double full = std::ldexp(1.0, 8 * bytes - 1) - 1;
            out += le(std::uint32_t(std::int32_t(std::lround(v * full))), bytes);
        }
    }
    return out;
}

QByteArray floats(const std::vector<float>& samples) {
    // This makes a copy of the bytes, so the vector may be a temporary, as it is in the calls
    // below.
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      int(samples.size() * sizeof(float)));
}

} // namespace

class TestWavImage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void judgesWhatLibsndfileWrites_data();
    void judgesWhatLibsndfileWrites();
    void judgesMadeImages_data();
    void judgesMadeImages();
    void readsNothingPastTheEnd();

private:
    QTemporaryDir m_dir;
};

void TestWavImage::judgesWhatLibsndfileWrites_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<bool>("silent");
    const struct {
        const char* name;
        int format;
    } formats[] = {
        {"PCM 8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"PCM 16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"PCM 24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"PCM 32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW},
        {"u-law", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"extensible PCM 16", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
        {"extensible PCM 24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {"extensible float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
    };
    // A tone row and a silence row for each encoding: a reader that always gave the same verdict
    // would fail one of them.
    for (const auto& f : formats) {
        QTest::addRow("%s tone", f.name) << f.format << 0.5 << false;
        QTest::addRow("%s silence", f.name) << f.format << 0.0 << true;
    }
    // Near the threshold, where a sample of the wrong scale would be judged wrongly.
    for (const auto& f : formats) {
        // The submask drops the container, so both the plain and the extensible variants of these
        // two encodings are kept.
        if ((f.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_24 &&
            (f.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
            continue;
        // The reader's limit has to lie between the two amplitudes, 0.0009 and 0.0015. A sample
        // scaled wrongly by a factor of two would already cross it in one of the rows.
        QTest::addRow("%s at -56 dBFS", f.name) << f.format << 0.0015 << false;
        QTest::addRow("%s at -61 dBFS", f.name) << f.format << 0.0009 << true;
    }
}

// Whatever the encoding, a tone is heard and silence is not.
void TestWavImage::judgesWhatLibsndfileWrites() {
    QFETCH(int, format);
    QFETCH(double, amplitude);
    QFETCH(bool, silent);
    const std::string file = m_dir.filePath("written.wav").toStdString();
    // One second of stereo, so length cannot be the reason for a verdict. Each row overwrites the
    // same file.
    QVERIFY(writeSine(file, format, 8000, 2, 440, 8000, amplitude));
    const std::vector<char> bytes = readBytes(file);
    const WavImage image(bytes.data(), bytes.size());
    QCOMPARE(QString::fromStdString(image.problem()), QString());
    const std::string said = image.playsNothing();
    // Silence has to be given as the reason; a complaint about length would not pass.
    QVERIFY2(silent ? said.find("silent") != std::string::npos : said.empty(), said.c_str());
}

void TestWavImage::judgesMadeImages_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("whole"); // false: only the start of a bigger file
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("nothing"); // what playsNothing() says, in part; empty: plays

    const Format pcm16;
    // The last two members keep their -1, so block align and bytes a second are derived from the
    // values given.
    const Format pcm8{1, 1, 8000, 8};
    const Format stereo{1, 2, 8000, 16};
    const auto silence16 = [](double seconds) { return pcm(sine(seconds, 0.0), 2); };
    const auto tone16 = [](double seconds) { return pcm(sine(seconds), 2); };

    QTest::newRow("16-bit silence") << wav(pcm16.body(), silence16(1)) << true << ""
                                    << "silent";
    QTest::newRow("16-bit tone") << wav(pcm16.body(), tone16(1)) << true << ""
                                 << "";
    QTest::newRow("10 ms tone") << wav(pcm16.body(), tone16(0.01)) << true << ""
                                << "lasts 10 ms";
    QTest::newRow("49 ms tone") << wav(pcm16.body(), pcm(sine(0.049), 2)) << true << ""
                                << "too short";
    // 400 frames at 8000 Hz are exactly 50 ms and play, while the 392 frames of the row above do
    // not: the limit itself is long enough.
    QTest::newRow("50 ms tone") << wav(pcm16.body(), tone16(0.05)) << true << ""
                                << "";
    QTest::newRow("8-bit silence is 128")
        << wav(pcm8.body(), QByteArray(8000, '\x80')) << true << ""
        << "silent";
    // 8-bit samples are unsigned with their middle at 128, so zero is the lowest point of the
    // wave, not silence.
    QTest::newRow("8-bit zeros are full scale")
        << wav(pcm8.body(), QByteArray(8000, '\0')) << true << ""
        << "";
    QTest::newRow("float silence")
        << wav(Format{3, 1, 8000, 32}.body(), floats(std::vector<float>(8000, 0.0f))) << true << ""
        << "silent";
    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("float NaN and infinity play as silence")
        << wav(Format{3, 1, 8000, 32}.body(),
               floats({std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.0f}).repeated(2000))
        << true << ""
        << "silent";
    QTest::newRow("u-law silence, 0xFF and 0x7F")
        << wav(Format{7, 1, 8000, 8}.body(), QByteArray("\xFF\x7F").repeated(4000)) << true << ""
        << "silent";
    QTest::newRow("u-law loud") << wav(Format{7, 1, 8000, 8}.body(), QByteArray(8000, '\x80'))
                                << true << ""
                                << "";
    QTest::newRow("A-law silence, 0xD5 and 0x55")
        << wav(Format{6, 1, 8000, 8}.body(), QByteArray("\xD5\x55").repeated(4000)) << true << ""
        << "silent";
    QTest::newRow("silence, then sound at 5 s")
        << wav(pcm16.body(), pcm(sine(1, 0.5, 5), 2)) << true << ""
        << "";
    // Only the beginning is searched for sound. A tone from 5 s on is found, one from 10.5 s on is
    // not, and the image counts as silent.
    QTest::newRow("silence, then sound at 10.5 s")
        << wav(pcm16.body(), pcm(sine(1, 0.5, 10.5), 2)) << true << ""
        << "silent";
    // The 8000 mono samples are taken as 4000 stereo frames of four bytes, half a second. Clearing
    // the first two bytes of each frame silences the left channel only.
    QByteArray rightOnly = pcm(sine(1), 2);
    for (int i = 0; i < rightOnly.size(); i += 4)
        rightOnly[i] = rightOnly[i + 1] = '\0';
    QTest::newRow("stereo, sound on the right only") << wav(stereo.body(), rightOnly) << true << ""
                                                     << "";
    QTest::newRow("extensible 16-bit silence") << wav(extensible(pcm16), silence16(1)) << true << ""
                                               << "silent";
    // With an unknown subtype the samples cannot be read as levels, so even real silence gets no
    // verdict as long as it lasts long enough.
    QTest::newRow("extensible of another vendor: length only")
        << wav(extensible(pcm16, false), silence16(1)) << true << ""
        << "";

    // Compressed formats are judged by their length: bytes over bytes a second.
    const Format adpcm{2, 1, 8000, 4, 256, 4096};
    QTest::newRow("ADPCM, 1 s") << wav(adpcm.body(), QByteArray(4096, '\0')) << true << ""
                                << "";
    // 128 bytes at 4096 bytes a second are 31.25 ms, reported as 31.
    QTest::newRow("ADPCM, 31 ms") << wav(adpcm.body(), QByteArray(128, '\0')) << true << ""
                                  << "lasts 31 ms";
    Format noRate = adpcm;
    // Without a byte rate there is no length to work out, and the same 128 bytes that were too
    // short above get no verdict.
    noRate.bytesPerSec = 0;
    QTest::newRow("ADPCM of no bytes a second: cannot tell")
        << wav(noRate.body(), QByteArray(128, '\0')) << true << ""
        << "";

    // winmm plays what the image holds.
    QTest::newRow("data chunk cut to 20 ms") << wav(pcm16.body(), tone16(0.02), 16000) << true << ""
                                             << "too short";
    // The chunk claims 16000 bytes, a full second, but 3200 are there. The length comes from
    // those, 200 ms, which is enough to play.
    QTest::newRow("data chunk cut to 200 ms") << wav(pcm16.body(), tone16(0.2), 16000) << true << ""
                                              << "";
    // A stereo 16-bit frame takes four bytes, so three bytes hold no whole frame. The structure is
    // still accepted; it is playsNothing() that objects.
    QTest::newRow("data chunk cut inside a frame")
        << wav(stereo.body(), QByteArray(3, '\x7F'), 16000) << true << ""
        << "no audio data";
    // The three-byte body is followed by a padding byte. A reader that did not skip it would look
    // for the next chunk one byte too early.
    QTest::newRow("odd-sized chunk before the format, padded")
        << riff(chunk("LIST", "abc") + chunk("fmt ", pcm16.body()) + chunk("data", tone16(1)))
        << true << ""
        << "";

    QTest::newRow("garbage") << QByteArray(4096, '\x5A') << true << "it is not a WAV file"
                             << "";
    // The length is passed because the literal holds zero bytes, at which QByteArray would
    // otherwise stop.
    QTest::newRow("a RIFF of something else")
        << QByteArray("RIFF\x04\0\0\0AVI ", 12) << true << "it is not a WAV file"
        << "";
    QTest::newRow("no format") << riff(chunk("data", tone16(1))) << true << "it has no sound format"
                               << "";
    // The format has to come before the data; one that follows is not taken into account.
    QTest::newRow("format after the data")
        << riff(chunk("data", tone16(1)) + chunk("fmt ", pcm16.body())) << true
        << "it has no sound format"
        << "";
    // 14 bytes end just before the bits a sample, the last field of the plain format.
    QTest::newRow("format too short")
        << wav(pcm16.body().left(14), tone16(1)) << true << "it has no sound format"
        << "";
    QTest::newRow("no data") << riff(chunk("fmt ", pcm16.body())) << true
                             << "it holds no audio data"
                             << "";
    QTest::newRow("empty data") << wav(pcm16.body(), {}) << true << "it holds no audio data"
                                << "";
    // It runs to the end, past the data chunk within it.
    QTest::newRow("format claims 4 GB")
        << riff(chunk("fmt ", pcm16.body() + chunk("data", tone16(1)), 0xFFFFFFFF)) << true
        << "it holds no audio data"
        << "";
    // Added up in 32 bits, the next chunk's offset would wrap: 12 + 8 + 0xFFFFFFFE gives 18, back
    // inside the image. The chunk must count as reaching past the end, which leaves the format
    // behind it unseen.
    QTest::newRow("chunk claims 4 GB before the format")
        << riff(chunk("junk", "x", 0xFFFFFFFE) + chunk("fmt ", pcm16.body()) +
                chunk("data", tone16(1)))
        << true << "it has no sound format"
        << "";
    Format noChannels = pcm16;
    noChannels.channels = 0;
    QTest::newRow("no channels") << wav(noChannels.body(), tone16(1)) << true << ""
                                 << "no audio channels";
    Format noRateAtAll = pcm16;
    noRateAtAll.rate = 0;
    QTest::newRow("0 Hz") << wav(noRateAtAll.body(), tone16(1)) << true << ""
                          << "0 Hz";
    Format noBlock = pcm16;
    noBlock.blockAlign = 0;
    // Set by hand, as the derived value would be 8000 × 0 and leave no length to judge. 16000
    // bytes then last one second.
    noBlock.bytesPerSec = 16000;
    QTest::newRow("block align 0: length only") << wav(noBlock.body(), silence16(1)) << true << ""
                                                << "";
    Format narrowBlock = stereo;
    // Two 16-bit samples need four bytes, but the block has two. The samples are not judged, so
    // the silence goes unreported.
    narrowBlock.blockAlign = 2;
    QTest::newRow("block narrower than its samples: length only")
        << wav(narrowBlock.body(), silence16(1)) << true << ""
        << "";
    // Two frames of 65535 bytes at 8000 Hz last a quarter of a millisecond. The samples are silent
    // too, but the length is what gets reported.
    QTest::newRow("65535 channels of 8-bit silence")
        << wav(Format{1, 65535, 8000, 8}.body(), QByteArray(65535 * 2, '\x80')) << true << ""
        << "lasts 0 ms";
    // 64000 bytes at eight bytes a sample are one second. Zeros would be silence if samples of
    // this width were read.
    QTest::newRow("64-bit integers: length only")
        << wav(Format{1, 1, 8000, 64}.body(), QByteArray(64000, '\0')) << true << ""
        << "";

    // The first 4 MB of a file too big to read whole.
    QTest::newRow("start: 10 s of silence")
        << wav(pcm16.body(), silence16(10), 0x7FFFFFFF) << false << ""
        << "silent";
    // One silent second says nothing of the audio still to come, so no verdict is given, whereas
    // ten seconds in the row above are enough for one.
    QTest::newRow("start: 1 s of silence, more past it")
        << wav(pcm16.body(), silence16(1), 0x7FFFFFFF) << false << ""
        << "";
    // The declared size fits within the bytes at hand, so the audio is known to its end and can be
    // judged although the image is only a start.
    QTest::newRow("start: the whole of a short silence")
        << wav(pcm16.body(), silence16(1)) << false << ""
        << "silent";
    QTest::newRow("start: 10 ms of tone, more past it")
        << wav(pcm16.body(), tone16(0.01), 0x7FFFFFFF) << false << ""
        << "";
    // In a whole file the missing data chunk would be a problem. Here it may follow the big chunk,
    // so neither answer says anything.
    QTest::newRow("start: the data lies past it")
        << riff(chunk("fmt ", pcm16.body()) + chunk("LIST", "", 0x7FFFFFFF)) << false << ""
        << "";
    QTest::newRow("start: not a WAV") << QByteArray(4096, '\x5A') << false << "it is not a WAV file"
                                      << "";
}

void TestWavImage::judgesMadeImages() {
    QFETCH(QByteArray, image);
    QFETCH(bool, whole);
    QFETCH(QString, problem);
    QFETCH(QString, nothing);
    // Exactly as big as the image, so that a sanitizer sees any read past its end.
    const std::vector<char> bytes(image.begin(), image.end());
    // From here on `wav` is this object and hides the helper function of the same name.
    const WavImage wav(bytes.data(), bytes.size(), whole);
    QCOMPARE(QString::fromStdString(wav.problem()), problem);
    const QString said = QString::fromStdString(wav.playsNothing());
    // An empty expectation needs its own exact comparison, since every string contains the empty
    // one and a wrong verdict would pass.
    if (nothing.isEmpty())
        QCOMPARE(said, QString());
    else
        QVERIFY2(said.contains(nothing), qPrintable(said));
}

// Cut anywhere, or with any size field of its header torn, an image is judged without reading
// past its end or hanging (run under the sanitizers to see a read past it).
void TestWavImage::readsNothingPastTheEnd() {
    // The image is 560 bytes long: 12 of RIFF header, 12 of LIST, 48 of format and 488 of data
    // chunk. The odd chunk and the long format make the reader take its padding and extensible
    // paths.
    const QByteArray whole =
        riff(chunk("LIST", "abc") + chunk("fmt ", extensible(Format{1, 2, 8000, 24})) +
             chunk("data", pcm(sine(0.01), 3).repeated(2)));
    // Both ends are included: size 0 gives an empty image, and the last round the uncut one.
    for (int size = 0; size <= whole.size(); ++size) {
        const std::vector<char> cut(whole.begin(), whole.begin() + size);
        for (bool all : {true, false}) {
            const WavImage wav(cut.data(), cut.size(), all);
            // The answer does not matter and is not checked; the test passes when the call returns
            // without a bad read.
            wav.playsNothing();
        }
    }
    // The headers end at byte 80, where the samples begin. Moving one byte at a time also tears
    // across two neighbouring fields, not just through whole ones.
    for (int at = 4; at + 4 <= 80; ++at) {
        for (const std::uint32_t torn : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            // Each round starts from the intact image, so one place is damaged at a time. Four
            // bytes replace four, and the length stays the same.
            QByteArray copy = whole;
            copy.replace(at, 4, le(torn, 4));
            const std::vector<char> bytes(copy.begin(), copy.end());
            WavImage(bytes.data(), bytes.size()).playsNothing();
            // Judged again as the start of a bigger file, where sizes that reach past the end are
            // expected and handled differently.
            WavImage(bytes.data(), bytes.size(), false).playsNothing();
        }
    }
}

QTEST_GUILESS_MAIN(TestWavImage)
#include "tst_wavimage.moc"
