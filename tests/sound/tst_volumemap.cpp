// SPDX-License-Identifier: MIT
// The output's volume in the program's units, on the sink's channels and back: no sound server
// is needed.
#include "SinkLevels.h"
#include "platform/linux/sound/VolumeMap.h"

#include <QtTest>

#include <cstdint>
#include <limits>

// Checks the pair of functions that turn a left and right level into PulseAudio channel volumes
// and back. The table test runs each row both ways: it builds a channel map from the row's
// positions, compares the channel values exactly, then feeds that same result to the reverse
// function. The other test needs no table and sweeps the slider's 256 steps and a long range of
// raw sink levels. A level of 1.0 stands for PA_VOLUME_NORM, 0x10000.
class TestVolumeMap : public QObject {
    Q_OBJECT

private slots:
    void volumeMapsOntoChannels_data();
    void volumeMapsOntoChannels();
    void sinkLevelsSurviveTheRoundTrip();
};

void TestVolumeMap::volumeMapsOntoChannels_data() {
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<QList<uint>>("sink");
    QTest::addColumn<double>("readLeft");
    QTest::addColumn<double>("readRight");
    const QList<int> stereo = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT};
    const QList<int> mono = {PA_CHANNEL_POSITION_MONO};
    // The order here is the order of the expected sink list, as both are walked with one index.
    const QList<int> surround = {PA_CHANNEL_POSITION_FRONT_LEFT,   PA_CHANNEL_POSITION_FRONT_RIGHT,
                                 PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                                 PA_CHANNEL_POSITION_REAR_LEFT,    PA_CHANNEL_POSITION_REAR_RIGHT};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double most = double(PA_VOLUME_MAX) / PA_VOLUME_NORM;
    QTest::newRow("stereo full") << stereo << 1.0 << 1.0 << QList<uint>{0x10000, 0x10000} << 1.0
                                 << 1.0;
    QTest::newRow("stereo silent") << stereo << 0.0 << 0.0 << QList<uint>{0, 0} << 0.0 << 0.0;
    QTest::newRow("stereo left only")
        << stereo << 1.0 << 0.0 << QList<uint>{0x10000, 0} << 1.0 << 0.0;
    QTest::newRow("stereo right only")
        << stereo << 0.0 << 1.0 << QList<uint>{0, 0x10000} << 0.0 << 1.0;
    QTest::newRow("stereo quarter")
        << stereo << 0.25 << 0.25 << QList<uint>{0x4000, 0x4000} << 0.25 << 0.25;
    QTest::newRow("above full stays above full")
        << stereo << 1.5 << 0.5 << QList<uint>{0x18000, 0x8000} << 1.5 << 0.5;
    // 0.3 × 65536 is 19660.8 and goes up to 19661; 0.7 × 65536 is 45875.2 and goes down to 45875.
    // Cutting off the fraction would fail on the left side.
    QTest::newRow("between two steps: the nearest")
        << stereo << 0.3 << 0.7 << QList<uint>{19661, 45875} << 19661.0 / 0x10000
        << 45875.0 / 0x10000;
    QTest::newRow("below silence and NaN are silence")
        << stereo << -0.5 << nan << QList<uint>{0, 0} << 0.0 << 0.0;
    QTest::newRow("beyond what a sink holds")
        << stereo << 1e12 << 1.0 << QList<uint>{PA_VOLUME_MAX, 0x10000} << most << 1.0;
    // One channel cannot keep two levels, so the quieter left side is lost and both sides read
    // back as 1.0.
    QTest::newRow("mono takes the louder side")
        << mono << 0.25 << 1.0 << QList<uint>{0x10000} << 1.0 << 1.0;
    // Left is 1.0 and right 0.25, so front and rear left get 0x10000, front and rear right 0x4000,
    // and the two channels without a side get the larger.
    QTest::newRow("5.1: centre and LFE follow the louder side")
        << surround << 1.0 << 0.25
        << QList<uint>{0x10000, 0x4000, 0x10000, 0x10000, 0x10000, 0x4000} << 1.0 << 0.25;
}

void TestVolumeMap::volumeMapsOntoChannels() {
    QFETCH(QList<int>, positions);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(QList<uint>, sink);
    QFETCH(double, readLeft);
    QFETCH(double, readRight);
    pa_channel_map map{};
    map.channels = std::uint8_t(positions.size());
    for (int i = 0; i < positions.size(); ++i)
        map.map[i] = pa_channel_position_t(positions[i]);
    const pa_cvolume volume = toSinkVolume({left, right}, map);
    QCOMPARE(int(volume.channels), positions.size());
    for (int i = 0; i < positions.size(); ++i)
        QCOMPARE(uint(volume.values[i]), sink[i]);
    // Reads the volume just computed, not the row's input, so rounding and clamping show in the
    // expected values.
    const Volume read = fromSinkVolume(volume, map);
    // Exact: what is read is a whole number of sink steps.
    QVERIFY2(read == (Volume{readLeft, readRight}),
             qPrintable(QString("read %1, %2").arg(read.left).arg(read.right)));
}

void TestVolumeMap::sinkLevelsSurviveTheRoundTrip() {
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    // Each slider step lands where its 16-bit level did.
    for (unsigned v = 0; v <= 255; ++v) {
        // Both channels must match sliderSinkVolume(), the reference for the slider's level.
        const pa_cvolume sink = toSinkVolume(Volume::both(v / 255.0), map);
        if (sink.values[0] != sliderSinkVolume(v) || sink.values[1] != sliderSinkVolume(v))
            QFAIL(qPrintable(QString("slider %1 gives %2").arg(v).arg(sink.values[0])));
    }
    // Whatever the sink is set to, past 100 % too, is put back as it was.
    for (pa_volume_t level = 0; level <= 3 * PA_VOLUME_NORM; ++level) {
        pa_cvolume sink;
        sink.channels = 2;
        sink.values[0] = level;
        // The sides run in opposite directions and meet only at 0x18000, so swapped or merged
        // channels would show at the other levels.
        sink.values[1] = 3 * PA_VOLUME_NORM - level;
        const pa_cvolume back = toSinkVolume(fromSinkVolume(sink, map), map);
        if (!pa_cvolume_equal(&back, &sink))
            QFAIL(qPrintable(QString("sink level %1 changes").arg(level)));
    }
}

QTEST_GUILESS_MAIN(TestVolumeMap)
#include "tst_volumemap.moc"
